#include "state/window/ReleaseThread.h"

#include "state/window/DeferredStart.h"

#include <QThread>
#include <QThreadPool>

namespace moorline {

namespace {

QThreadPool &releasePool()
{
    // Never destroyed: a release may still run while the process ends its statics.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setThreadPriority(QThread::IdlePriority);
        return created;
    }();
    return *pool;
}

} // namespace

void releaseOnIdleThread(std::function<void()> release)
{
    startAfterAMoment(releasePool(), std::move(release));
}

} // namespace moorline
