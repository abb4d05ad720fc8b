#include "cli/ProcessThread.h"

#include <QCoreApplication>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <utility>

namespace moorline {

namespace {

struct ProcessThread {
    QThread thread;
    QObject *home = nullptr;
};

QBasicMutex mutex;
ProcessThread *running = nullptr;

// Runs while the application object is destroyed, on the thread that owned it.
void stopProcessThread()
{
    ProcessThread *stopping = nullptr;
    {
        QMutexLocker lock(&mutex);
        stopping = std::exchange(running, nullptr);
    }
    if (!stopping)
        return;
    QObject *home = stopping->home;
    QMetaObject::invokeMethod(
        home, [home] { delete home; }, Qt::BlockingQueuedConnection);
    stopping->thread.quit();
    stopping->thread.wait();
    delete stopping;
}

} // namespace

QObject *processThreadHome()
{
    QMutexLocker lock(&mutex);
    if (!running) {
        running = new ProcessThread;
        running->thread.setObjectName(QStringLiteral("Child processes"));
        running->home = new QObject;
        running->home->moveToThread(&running->thread);
        running->thread.start();
        // Without an application object the thread lives until the program ends; it is
        // never destroyed while running.
        if (QCoreApplication::instance())
            qAddPostRoutine(&stopProcessThread);
    }
    return running->home;
}

} // namespace moorline
