#include "state/window/DeferredStart.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <utility>
#include <vector>

namespace moorline {

namespace {

constexpr int startDelayMs = 100;

struct WaitingJob {
    QThreadPool *pool;
    std::function<void()> job;
};

std::vector<WaitingJob> &waitingJobs()
{
    static std::vector<WaitingJob> waiting;
    return waiting;
}

bool onApplicationThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void startSoon()
{
    // Made again when the application that owned it has gone (tests make one after another).
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(startDelayMs);
        QObject::connect(timer, &QTimer::timeout, timer, &startWaitingJobs);
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, timer,
                         &startWaitingJobs);
    }
    if (!timer->isActive())
        timer->start();
}

} // namespace

void startAfterAMoment(QThreadPool &pool, std::function<void()> job)
{
    if (!onApplicationThread()) {
        pool.start(std::move(job));
        return;
    }
    waitingJobs().push_back({&pool, std::move(job)});
    if (waitingJobs().size() >= std::size_t(jobsWaitingAtMost))
        startWaitingJobs();
    else
        startSoon();
}

void startWaitingJobs()
{
    if (QCoreApplication::instance() && !onApplicationThread())
        return; // only the application's thread hands jobs over (once it has gone: the thread that ends)
    for (WaitingJob &waiting : std::exchange(waitingJobs(), {}))
        waiting.pool->start(std::move(waiting.job));
}

} // namespace moorline
