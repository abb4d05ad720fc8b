#include "state/window/DeferredStart.h"

#include <QCoreApplication>
#include <QMutex>
#include <QStringList>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <thread>

using namespace moorline;

namespace {

// Notes which jobs ran, in the order they ran.
struct Ran {
    QMutex mutex;
    QStringList names;

    std::function<void()> job(const QString &name)
    {
        return [this, name] {
            QMutexLocker lock(&mutex);
            names.append(name);
        };
    }
    QStringList seen()
    {
        QMutexLocker lock(&mutex);
        return names;
    }
};

} // namespace

TEST(DeferredStart, JobsFromTheApplicationThreadStartTogetherAMomentLaterInTheirOrder)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    Ran ran;
    startAfterAMoment(pool, ran.job(QStringLiteral("first")));
    startAfterAMoment(pool, ran.job(QStringLiteral("second")));
    pool.waitForDone();
    EXPECT_TRUE(ran.seen().isEmpty()) << "handed over while the window's thread was still busy";

    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.seen().size() == 2; }, 5000));
    EXPECT_EQ(ran.seen(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST(DeferredStart, WaitingJobsCanBeStartedAtOnce)
{
    QThreadPool pool;
    Ran ran;
    startAfterAMoment(pool, ran.job(QStringLiteral("write")));
    startWaitingJobs();
    pool.waitForDone();
    EXPECT_EQ(ran.seen(), QStringList{QStringLiteral("write")});
    QCoreApplication::processEvents(); // the timer that would have started it finds nothing
    EXPECT_EQ(ran.seen(), QStringList{QStringLiteral("write")});
}

TEST(DeferredStart, JobsFromAnotherThreadStartAtOnce)
{
    QThreadPool pool;
    Ran ran;
    std::thread other([&] {
        startAfterAMoment(pool, ran.job(QStringLiteral("from a worker")));
        startWaitingJobs(); // not the application's thread: nothing of its jobs is started
    });
    other.join();
    pool.waitForDone();
    EXPECT_EQ(ran.seen(), QStringList{QStringLiteral("from a worker")});
}

// A loop that hands jobs over without ever returning to the event loop (a benchmark did) must not
// keep them, and what they hold, waiting without end.
TEST(DeferredStart, JobsPilingUpWithoutAnEventLoopStartWithoutIt)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1); // one after the other, in their order
    Ran ran;
    for (int i = 0; i < 10 * jobsWaitingAtMost; ++i)
        startAfterAMoment(pool, ran.job(QString::number(i)));
    pool.waitForDone();
    ASSERT_EQ(ran.seen().size(), 10 * jobsWaitingAtMost) << "without an event loop";
    EXPECT_EQ(ran.seen().first(), QStringLiteral("0"));
}
