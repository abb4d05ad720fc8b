// The throughput monitor over a scripted interface list and a clock the test sets by hand:
// ticks are driven directly, the 0.15-second choice window waits for nothing.
// Table cases each run in a lambda, so a failed ASSERT ends only its own case.
#include "support/HandClock.h"
#include "support/TestSupport.h"
#include "throughput/NetworkThroughputMonitor.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace moorline;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using moorline::test::await;
using moorline::test::HandClock;

namespace {

constexpr quint64 counterRange = quint64(1) << 32;

class Throughput : public ::testing::Test {
  protected:
    // Moves the clock on and runs one tick.
    void tickAfter(std::chrono::milliseconds elapsed = 1s)
    {
        clock->advance(elapsed);
        await(monitor.handleTimer());
    }
    // Traffic on one interface during a second, then the tick.
    void secondWithTraffic(const QString &name, quint64 rxBytes, quint64 txBytes)
    {
        host->addTraffic(name, rxBytes, txBytes);
        tickAfter();
    }
    static InterfaceByteCounters bytes(quint64 rx, quint64 tx) { return InterfaceByteCounters{rx, tx}; }

    std::shared_ptr<ScriptedInterfaceCounters> host = std::make_shared<ScriptedInterfaceCounters>();
    std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
    NetworkThroughputMonitor monitor{host, clock};
};

} // namespace

TEST_F(Throughput, FirstTickAfterStartGivesASample)
{
    host->setInterface(u"eth0"_s, bytes(1'000'000, 40'000));
    await(monitor.start());
    EXPECT_EQ(monitor.interfaceName(), u"eth0"_s);
    EXPECT_EQ(monitor.lastBytes(), bytes(1'000'000, 40'000));
    EXPECT_TRUE(monitor.samples().isEmpty());
    EXPECT_EQ(clock->totalRequested(), 150ms); // the automatic choice watched the counters

    secondWithTraffic(u"eth0"_s, 2'500'000, 125'000);
    ASSERT_EQ(monitor.samples().size(), 1);
    EXPECT_DOUBLE_EQ(monitor.samples().at(0).rxMbps, 20.0);
    EXPECT_DOUBLE_EQ(monitor.samples().at(0).txMbps, 1.0);
    EXPECT_EQ(monitor.samples().at(0).timestamp, clock->now());
    EXPECT_DOUBLE_EQ(monitor.currentRxMbps(), 20.0);
    EXPECT_DOUBLE_EQ(monitor.currentTxMbps(), 1.0);
    EXPECT_EQ(monitor.lastBytes(), bytes(3'500'000, 165'000));
    EXPECT_EQ(monitor.lastTimestamp(), clock->now());
}

TEST_F(Throughput, RatesAndTheGlitchLimit)
{
    struct Case {
        const char *what;
        quint64 rxBytes, txBytes;
        std::chrono::milliseconds elapsed;
        bool accepted;
        double rxMbps, txMbps;
    };
    const Case cases[] = {
        {"two seconds", 5'000'000, 250'000, 2000ms, true, 20.0, 1.0},
        {"half a second", 0, 125'000, 500ms, true, 0.0, 2.0},
        {"exactly the limit", 2'500'000'000, 0, 1000ms, true, 20'000.0, 0.0},
        {"just over the limit", 2'500'000'125, 0, 1000ms, false, 0.0, 0.0},
        {"sent side over the limit", 0, 3'000'000'000, 1000ms, false, 0.0, 0.0},
    };
    for (const Case &c : cases)
        [&] {
            SCOPED_TRACE(c.what);
            auto host = std::make_shared<ScriptedInterfaceCounters>();
            auto clock = std::make_shared<HandClock>();
            NetworkThroughputMonitor monitor(host, clock);
            host->setInterface(u"eth0"_s, bytes(0, 0));
            await(monitor.start());
            host->addTraffic(u"eth0"_s, c.rxBytes, c.txBytes);
            clock->advance(c.elapsed);
            await(monitor.handleTimer());

            ASSERT_EQ(monitor.samples().size(), 1);
            EXPECT_DOUBLE_EQ(monitor.samples().at(0).rxMbps, c.rxMbps);
            EXPECT_DOUBLE_EQ(monitor.samples().at(0).txMbps, c.txMbps);
            EXPECT_DOUBLE_EQ(monitor.currentRxMbps(), c.rxMbps); // a rejected reading leaves them at 0
            EXPECT_EQ(monitor.lastBytes(), bytes(c.rxBytes, c.txBytes)); // the baseline moves either way
            EXPECT_EQ(monitor.zeroSamplesCount(), 0); // a rejected zero sample is not an idle tick
            EXPECT_EQ(monitor.currentTxMbps() > 0, c.accepted && c.txMbps > 0);
        }();
}

TEST_F(Throughput, ATickWithoutElapsedTimeChangesNothing)
{
    host->setInterface(u"eth0"_s, bytes(0, 0));
    await(monitor.start());
    const auto baseline = monitor.lastTimestamp();
    for (const auto elapsed : {0ms, -1000ms}) {
        host->addTraffic(u"eth0"_s, 1000, 1000);
        tickAfter(elapsed);
        EXPECT_TRUE(monitor.samples().isEmpty());
        EXPECT_EQ(monitor.lastBytes(), bytes(0, 0));
    }
    EXPECT_EQ(monitor.lastTimestamp(), baseline);
}

TEST_F(Throughput, WithoutABaselineTheFirstTickOnlyTakesIt)
{
    struct Case {
        const char *what;
        std::function<void(ScriptedInterfaceCounters &)> atStart, later;
    };
    const Case cases[] = {
        {"list unreadable at start", [](ScriptedInterfaceCounters &h) { h.setUnreadable(true); },
         [](ScriptedInterfaceCounters &h) { h.setUnreadable(false); }},
        {"interface without counters at start",
         [](ScriptedInterfaceCounters &h) { h.setInterface(u"eth0"_s, std::nullopt); },
         [](ScriptedInterfaceCounters &h) { h.setInterface(u"eth0"_s, bytes(7000, 7000)); }},
    };
    for (const Case &c : cases)
        [&] {
            SCOPED_TRACE(c.what);
            auto host = std::make_shared<ScriptedInterfaceCounters>();
            auto clock = std::make_shared<HandClock>();
            NetworkThroughputMonitor monitor(host, clock);
            host->setInterface(u"eth0"_s, bytes(7000, 7000));
            c.atStart(*host);
            await(monitor.start());
            EXPECT_TRUE(monitor.isRunning());
            EXPECT_EQ(monitor.lastBytes(), std::nullopt);

            c.later(*host);
            clock->advance(1s);
            await(monitor.handleTimer());
            EXPECT_TRUE(monitor.samples().isEmpty());
            EXPECT_EQ(monitor.interfaceName(), u"eth0"_s);
            EXPECT_EQ(monitor.lastBytes(), bytes(7000, 7000));
            EXPECT_EQ(monitor.lastTimestamp(), clock->now());

            host->addTraffic(u"eth0"_s, 125'000, 0);
            clock->advance(1s);
            await(monitor.handleTimer());
            ASSERT_EQ(monitor.samples().size(), 1);
            EXPECT_DOUBLE_EQ(monitor.samples().at(0).rxMbps, 1.0);
        }();
}

TEST_F(Throughput, CounterWrapOrResetGivesAZeroSampleAndANewBaseline)
{
    struct Case {
        const char *what;
        InterfaceByteCounters before, after;
    };
    const Case cases[] = {
        {"received counter wraps", bytes(counterRange - 1000, 500), bytes(4000, 600)},
        {"sent counter wraps", bytes(300'000, counterRange - 10), bytes(300'100, 20)},
        {"counters reset", bytes(900'000'000, 800'000'000), bytes(12, 34)},
    };
    for (const Case &c : cases)
        [&] {
            SCOPED_TRACE(c.what);
            auto host = std::make_shared<ScriptedInterfaceCounters>();
            auto clock = std::make_shared<HandClock>();
            NetworkThroughputMonitor monitor(host, clock);
            host->setInterface(u"eth0"_s, bytes(c.before.rx - 250'000, c.before.tx));
            await(monitor.start());
            host->setInterface(u"eth0"_s, c.before); // a first, ordinary second: 2 Mb/s received
            clock->advance(1s);
            await(monitor.handleTimer());
            ASSERT_DOUBLE_EQ(monitor.currentRxMbps(), 2.0);

            host->setInterface(u"eth0"_s, c.after);
            clock->advance(1s);
            await(monitor.handleTimer());
            ASSERT_EQ(monitor.samples().size(), 2);
            EXPECT_EQ(monitor.samples().at(1).rxMbps, 0.0);
            EXPECT_EQ(monitor.samples().at(1).txMbps, 0.0);
            EXPECT_DOUBLE_EQ(monitor.currentRxMbps(), 2.0); // the spike is not shown
            EXPECT_EQ(monitor.zeroSamplesCount(), 0);
            EXPECT_EQ(monitor.lastBytes(), c.after);
            EXPECT_EQ(monitor.lastTimestamp(), clock->now());

            host->addTraffic(u"eth0"_s, 1'000'000, 0); // measured from the new baseline
            clock->advance(1s);
            await(monitor.handleTimer());
            EXPECT_DOUBLE_EQ(monitor.samples().at(2).rxMbps, 8.0);
        }();
}

TEST_F(Throughput, IdleRuleAfterFiveIdleTicks)
{
    // eth0 stays idle; wlan0 carries traffic from the fifth idle tick on. "Auto" then moves
    // to wlan0; a fixed selection only starts counting again.
    for (const QString &selection : {NetworkThroughputMonitor::autoSelection(), u"eth0"_s})
        [&] {
            SCOPED_TRACE(selection.toStdString());
            auto host = std::make_shared<ScriptedInterfaceCounters>();
            auto clock = std::make_shared<HandClock>();
            NetworkThroughputMonitor monitor(host, clock);
            host->setInterface(u"eth0"_s, bytes(100, 100));
            host->setInterface(u"wlan0"_s, bytes(5000, 5000));
            await(monitor.selectInterface(selection));
            await(monitor.start());
            ASSERT_EQ(monitor.interfaceName(), u"eth0"_s);
            auto idleTick = [&] {
                clock->advance(1s);
                await(monitor.handleTimer());
            };

            for (int expected = 1; expected <= 4; ++expected) {
                idleTick();
                EXPECT_EQ(monitor.zeroSamplesCount(), expected);
            }
            host->addTraffic(u"eth0"_s, 1, 0); // one tick with traffic starts the count again
            idleTick();
            EXPECT_EQ(monitor.zeroSamplesCount(), 0);
            for (int expected = 1; expected <= 4; ++expected) {
                idleTick();
                EXPECT_EQ(monitor.zeroSamplesCount(), expected);
            }
            EXPECT_EQ(monitor.interfaceName(), u"eth0"_s);

            const int waitsBefore = clock->sleepCount();
            clock->duringWait = [&] { host->addTraffic(u"wlan0"_s, 3000, 0); };
            idleTick(); // the fifth in a row
            clock->duringWait = nullptr;
            EXPECT_EQ(monitor.zeroSamplesCount(), 0);
            EXPECT_EQ(monitor.samples().size(), 10);
            EXPECT_EQ(monitor.samples().last().rxMbps, 0.0);
            EXPECT_EQ(monitor.selectedInterface(), selection);
            if (selection == NetworkThroughputMonitor::autoSelection()) {
                EXPECT_EQ(clock->sleepCount(), waitsBefore + 1);
                EXPECT_EQ(monitor.interfaceName(), u"wlan0"_s);
                EXPECT_EQ(monitor.lastBytes(), bytes(8000, 5000)); // the new interface's counters
            } else {
                EXPECT_EQ(clock->sleepCount(), waitsBefore);
                EXPECT_EQ(monitor.interfaceName(), u"eth0"_s);
                EXPECT_EQ(monitor.lastBytes(), bytes(101, 100));
            }
            EXPECT_EQ(monitor.lastTimestamp(), clock->now());
            idleTick();
            EXPECT_EQ(monitor.zeroSamplesCount(), 1);
        }();
}

TEST_F(Throughput, SelectionThatDisappearsFallsBackToAutoAtTheNextStart)
{
    host->setInterface(u"eth0"_s, bytes(0, 0));
    host->setInterface(u"wlan0"_s, bytes(0, 0));
    await(monitor.start());
    await(monitor.selectInterface(u"wlan0"_s));
    EXPECT_EQ(monitor.interfaceName(), u"wlan0"_s);
    monitor.stop();

    host->removeInterface(u"wlan0"_s);
    await(monitor.start());
    EXPECT_EQ(monitor.selectedInterface(), NetworkThroughputMonitor::autoSelection());
    EXPECT_EQ(monitor.availableInterfaces(), QStringList{u"eth0"_s});
    EXPECT_EQ(monitor.interfaceName(), u"eth0"_s);
}

TEST_F(Throughput, MeasuredInterfaceThatDisappearsGivesOneZeroSampleThenAutoTakesOver)
{
    host->setInterface(u"eth0"_s, bytes(0, 0));
    host->setInterface(u"wlan0"_s, bytes(0, 0));
    await(monitor.selectInterface(u"wlan0"_s));
    await(monitor.start());
    secondWithTraffic(u"wlan0"_s, 125'000, 0);
    ASSERT_EQ(monitor.samples().size(), 1);

    host->removeInterface(u"wlan0"_s);
    host->addTraffic(u"eth0"_s, 500, 500);
    tickAfter();
    ASSERT_EQ(monitor.samples().size(), 2);
    EXPECT_EQ(monitor.samples().at(1).rxMbps, 0.0);
    EXPECT_DOUBLE_EQ(monitor.currentRxMbps(), 1.0);
    EXPECT_EQ(monitor.selectedInterface(), u"wlan0"_s); // the choice stays, the measurement moves
    EXPECT_EQ(monitor.interfaceName(), u"eth0"_s);
    EXPECT_EQ(monitor.lastBytes(), bytes(500, 500));

    secondWithTraffic(u"eth0"_s, 250'000, 0);
    EXPECT_DOUBLE_EQ(monitor.samples().last().rxMbps, 2.0);
}

TEST_F(Throughput, HistoryKeepsTheNewest30OldestFirst)
{
    host->setInterface(u"eth0"_s, bytes(0, 0));
    await(monitor.start());
    for (int second = 1; second <= 35; ++second)
        secondWithTraffic(u"eth0"_s, quint64(second) * 125'000, 0); // `second` Mb/s
    const QList<NetworkThroughputSample> samples = monitor.samples();
    ASSERT_EQ(samples.size(), NetworkThroughputMonitor::historyCapacity);
    for (int i = 0; i < samples.size(); ++i) {
        EXPECT_DOUBLE_EQ(samples.at(i).rxMbps, double(i + 6));
        if (i > 0) {
            EXPECT_LT(samples.at(i - 1).timestamp, samples.at(i).timestamp);
        }
    }
    EXPECT_NE(samples.at(0).id, samples.at(1).id);
}

TEST_F(Throughput, LoopbackIsNeverListedOrChosen)
{
    host->setInterface(u"lo0"_s, bytes(0, 0), true);
    host->setInterface(u"eth0"_s, bytes(0, 0));
    host->setInterface(u"lo1"_s, bytes(0, 0), true);
    clock->duringWait = [&] {
        host->addTraffic(u"lo0"_s, 90'000, 90'000);
        host->addTraffic(u"lo1"_s, 90'000, 90'000);
    };
    await(monitor.start());
    EXPECT_EQ(monitor.availableInterfaces(), QStringList{u"eth0"_s});
    EXPECT_EQ(monitor.interfaceName(), u"eth0"_s);

    // With loopback alone there is nothing to offer and nothing to measure.
    monitor.stop();
    host->removeInterface(u"eth0"_s);
    NetworkThroughputMonitor alone(host, clock);
    await(alone.start());
    EXPECT_TRUE(alone.availableInterfaces().isEmpty());
    EXPECT_EQ(alone.interfaceName(), std::nullopt);
    clock->advance(1s);
    await(alone.handleTimer());
    await(alone.handleTimer());
    EXPECT_TRUE(alone.samples().isEmpty());
    EXPECT_EQ(alone.interfaceName(), std::nullopt);
}

TEST_F(Throughput, AutomaticChoiceTakesTheBusiestCandidate)
{
    struct Interface {
        QString name;
        std::optional<InterfaceByteCounters> counters;
        quint64 trafficInWindow = 0;
    };
    struct Case {
        const char *what;
        QList<Interface> interfaces;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {"busy one listed second", {{u"eth0"_s, bytes(0, 0), 0}, {u"wlan0"_s, bytes(0, 0), 1}}, u"wlan0"_s},
        {"larger activity wins", {{u"eth0"_s, bytes(0, 0), 10}, {u"wlan0"_s, bytes(0, 0), 11}}, u"wlan0"_s},
        {"a tie keeps the first", {{u"eth0"_s, bytes(0, 0), 10}, {u"wlan0"_s, bytes(0, 0), 10}}, u"eth0"_s},
        {"none busy: first candidate",
         {{u"eth0"_s, bytes(0, 0), 0}, {u"wlan0"_s, bytes(0, 0), 0}},
         u"eth0"_s},
        {"first name without counters is no candidate",
         {{u"tun0"_s, std::nullopt, 0}, {u"eth0"_s, bytes(0, 0), 0}},
         u"eth0"_s},
        {"no candidates: first name",
         {{u"tun0"_s, std::nullopt, 0}, {u"tun1"_s, std::nullopt, 0}},
         u"tun0"_s},
        {"nothing listed", {}, std::nullopt},
        // A counter that wraps in the window counts the bytes it carried (mod 2^32).
        {"wrap counts what was carried",
         {{u"eth0"_s, bytes(0, 0), 500}, {u"wlan0"_s, bytes(counterRange - 100, counterRange - 100), 1000}},
         u"wlan0"_s},
        {"a wrap carrying little is not a spike",
         {{u"eth0"_s, bytes(0, 0), 500}, {u"wlan0"_s, bytes(counterRange - 50, counterRange - 50), 100}},
         u"eth0"_s},
        {"wraps on both counters of the largest values",
         {{u"eth0"_s, bytes(counterRange - 1, counterRange - 1), counterRange - 1},
          {u"wlan0"_s, bytes(0, 0), 5}},
         u"eth0"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto host = std::make_shared<ScriptedInterfaceCounters>();
        auto clock = std::make_shared<HandClock>();
        NetworkThroughputMonitor monitor(host, clock);
        for (const Interface &interface : c.interfaces)
            host->setInterface(interface.name, interface.counters);
        clock->duringWait = [&] {
            for (const Interface &interface : c.interfaces)
                host->addTraffic(interface.name, interface.trafficInWindow, interface.trafficInWindow);
        };
        await(monitor.start());
        EXPECT_EQ(monitor.interfaceName(), c.chosen);
    }
}

TEST_F(Throughput, CandidateGoneDuringTheWindowIsNotChosen)
{
    host->setInterface(u"eth0"_s, bytes(0, 0));
    host->setInterface(u"wlan0"_s, bytes(0, 0));
    clock->duringWait = [&] {
        host->addTraffic(u"eth0"_s, 10, 10);
        host->setInterface(u"wlan0"_s, bytes(9'000'000, 0)); // busiest, then gone
        host->removeInterface(u"wlan0"_s);
    };
    await(monitor.selectInterface(NetworkThroughputMonitor::autoSelection()));
    EXPECT_EQ(monitor.interfaceName(), u"eth0"_s);
}

TEST_F(Throughput, SelectingAnInterfaceMovesOnlyTheMeasurement)
{
    host->setInterface(u"eth0"_s, bytes(0, 0));
    host->setInterface(u"wlan0"_s, bytes(300, 400));
    await(monitor.start());
    secondWithTraffic(u"eth0"_s, 125'000, 0);
    tickAfter();
    tickAfter();
    ASSERT_EQ(monitor.zeroSamplesCount(), 2);
    const auto history = monitor.samples();

    const int waitsBefore = clock->sleepCount();
    clock->advance(300ms);
    await(monitor.selectInterface(u"wlan0"_s));
    EXPECT_EQ(clock->sleepCount(), waitsBefore); // a named interface needs no choice
    EXPECT_EQ(monitor.selectedInterface(), u"wlan0"_s);
    EXPECT_EQ(monitor.interfaceName(), u"wlan0"_s);
    EXPECT_EQ(monitor.lastBytes(), bytes(300, 400));
    EXPECT_EQ(monitor.lastTimestamp(), clock->now());
    EXPECT_EQ(monitor.samples(), history);
    EXPECT_EQ(monitor.zeroSamplesCount(), 2);
    EXPECT_DOUBLE_EQ(monitor.currentRxMbps(), 0.0);

    clock->duringWait = [&] { host->addTraffic(u"eth0"_s, 1, 0); };
    await(monitor.selectInterface(NetworkThroughputMonitor::autoSelection()));
    EXPECT_EQ(clock->sleepCount(), waitsBefore + 1);
    EXPECT_EQ(monitor.selectedInterface(), NetworkThroughputMonitor::autoSelection());
    EXPECT_EQ(monitor.interfaceName(), u"eth0"_s);
    EXPECT_EQ(monitor.lastBytes(), bytes(125'001, 0));
}

TEST_F(Throughput, StartStopAndTheTimer)
{
    host->setInterface(u"eth0"_s, bytes(0, 0));
    EXPECT_EQ(monitor.timer(), nullptr);
    QSignalSpy running(&monitor, &NetworkThroughputMonitor::isRunningChanged);
    QSignalSpy samplesChanged(&monitor, &NetworkThroughputMonitor::samplesChanged);
    await(monitor.start());
    ASSERT_NE(monitor.timer(), nullptr);
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_EQ(running.count(), 1);
    EXPECT_TRUE(monitor.timer()->isActive());
    EXPECT_FALSE(monitor.timer()->isSingleShot());
    EXPECT_EQ(monitor.timer()->interval(), 1000);
    EXPECT_EQ(monitor.timer()->timerType(), Qt::PreciseTimer);

    // A second start while running reads nothing and keeps the timer.
    const QTimer *timer = monitor.timer();
    const int reads = host->readCount();
    await(monitor.start());
    EXPECT_EQ(monitor.timer(), timer);
    EXPECT_EQ(host->readCount(), reads);

    // The timer's signal runs a tick.
    host->addTraffic(u"eth0"_s, 125'000, 0);
    clock->advance(1s);
    ASSERT_TRUE(QMetaObject::invokeMethod(const_cast<QTimer *>(timer), "timeout"));
    ASSERT_EQ(monitor.samples().size(), 1);
    EXPECT_EQ(samplesChanged.count(), 1);

    // Stopped: no timer, nothing is read any more, every value stays.
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(monitor.timer(), nullptr);
    const int readsWhenStopped = host->readCount();
    QCoreApplication::processEvents();
    EXPECT_EQ(host->readCount(), readsWhenStopped);
    EXPECT_EQ(monitor.samples().size(), 1);
    EXPECT_DOUBLE_EQ(monitor.currentRxMbps(), 1.0);
    EXPECT_EQ(monitor.interfaceName(), u"eth0"_s);

    // A restarted monitor continues its history from a new baseline.
    host->addTraffic(u"eth0"_s, 9'000'000, 0);
    clock->advance(5s);
    await(monitor.start());
    EXPECT_TRUE(monitor.isRunning());
    secondWithTraffic(u"eth0"_s, 250'000, 0);
    ASSERT_EQ(monitor.samples().size(), 2);
    EXPECT_DOUBLE_EQ(monitor.samples().at(1).rxMbps, 2.0);
}

TEST_F(Throughput, StopWhileStartIsChoosingLeavesNoTimer)
{
    host->setInterface(u"eth0"_s, bytes(0, 0));
    clock->duringWait = [&] { monitor.stop(); };
    await(monitor.start());
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(monitor.timer(), nullptr);
}

TEST_F(Throughput, NamedSelectionDuringAnAutomaticChoiceWins)
{
    host->setInterface(u"eth0"_s, bytes(0, 0));
    host->setInterface(u"wlan0"_s, bytes(0, 0));
    await(monitor.start());
    host->removeInterface(u"eth0"_s); // the next tick has to choose again
    host->setInterface(u"eth1"_s, bytes(0, 0));
    clock->duringWait = [&] {
        clock->duringWait = nullptr;
        monitor.selectInterface(u"eth1"_s);
    };
    tickAfter();
    EXPECT_EQ(monitor.selectedInterface(), u"eth1"_s);
    EXPECT_EQ(monitor.interfaceName(), u"eth1"_s);
}

TEST_F(Throughput, TickArrivingWhileTheLastOneIsChoosingIsSkipped)
{
    host->setInterface(u"eth0"_s, bytes(0, 0));
    host->setInterface(u"wlan0"_s, bytes(0, 0));
    await(monitor.start());
    host->removeInterface(u"eth0"_s); // the next tick has to choose again
    const int waitsBefore = clock->sleepCount();
    clock->duringWait = [&] {
        clock->duringWait = nullptr;
        clock->advance(1s);
        monitor.handleTimer(); // the timer fires again meanwhile
    };
    tickAfter();
    EXPECT_EQ(clock->sleepCount(), waitsBefore + 1);
    EXPECT_EQ(monitor.samples().size(), 1); // the one zero sample of the tick that chose
    EXPECT_EQ(monitor.interfaceName(), u"wlan0"_s);
}

TEST_F(Throughput, DestroyedWhileChoosing)
{
    host->setInterface(u"eth0"_s, bytes(0, 0));
    auto *doomed = new NetworkThroughputMonitor(host, clock);
    clock->duringWait = [&] { delete doomed; };
    await(doomed->start());
    SUCCEED(); // the start resumed after its object was gone and touched nothing
}

namespace {

// The kernel's byte totals per interface from /proc/net/dev, taken modulo 2^32 like the
// link-layer counters; empty where that file does not exist.
std::map<QString, InterfaceByteCounters> kernelTotals()
{
    std::map<QString, InterfaceByteCounters> totals;
    QFile file(u"/proc/net/dev"_s);
    if (!file.open(QIODevice::ReadOnly))
        return totals;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        if (fields.size() >= 9)
            totals[QString::fromUtf8(line.left(colon).trimmed())] = InterfaceByteCounters{
                fields.at(0).toULongLong() % counterRange, fields.at(8).toULongLong() % counterRange};
    }
    return totals;
}

} // namespace

TEST(ThroughputOnThisHost, CountersOfTheRealInterfacesAreRead)
{
    SystemInterfaceCounters counters;
    const auto before = kernelTotals();
    const std::optional<QList<InterfaceAddressEntry>> entries = counters.readEntries();
    const auto after = kernelTotals();
    ASSERT_TRUE(entries.has_value());

    QString measurable;
    QStringList loopbackNames, compared;
    for (const InterfaceAddressEntry &entry : *entries) {
        if (entry.isLoopback)
            loopbackNames.append(entry.name);
        if (!entry.counters || compared.contains(entry.name))
            continue;
        if (!entry.isLoopback && measurable.isEmpty())
            measurable = entry.name;
        EXPECT_LT(entry.counters->rx, counterRange);
        EXPECT_LT(entry.counters->tx, counterRange);
        // The kernel's totals read just before and just after bracket the reading (unless a
        // counter wrapped in between).
        const auto b = before.find(entry.name), a = after.find(entry.name);
        if (b == before.end() || a == after.end() || b->second.rx > a->second.rx ||
            b->second.tx > a->second.tx)
            continue;
        compared.append(entry.name);
        EXPECT_LE(b->second.rx, entry.counters->rx) << entry.name.toStdString();
        EXPECT_LE(entry.counters->rx, a->second.rx) << entry.name.toStdString();
        EXPECT_LE(b->second.tx, entry.counters->tx) << entry.name.toStdString();
        EXPECT_LE(entry.counters->tx, a->second.tx) << entry.name.toStdString();
    }
    if (measurable.isEmpty())
        GTEST_SKIP() << "this machine has no non-loopback interface with link-layer counters";
    if (!before.empty()) {
        EXPECT_TRUE(compared.contains(measurable));
    }

    // A monitor over this machine offers no loopback interface and measures a real one.
    NetworkThroughputMonitor monitor(std::make_shared<SystemInterfaceCounters>(),
                                     std::make_shared<ScaledClock>(0.0));
    await(monitor.start());
    for (const QString &name : monitor.availableInterfaces())
        EXPECT_FALSE(loopbackNames.contains(name)) << name.toStdString();
    EXPECT_TRUE(monitor.availableInterfaces().contains(measurable));
    ASSERT_TRUE(monitor.interfaceName().has_value());
    EXPECT_FALSE(loopbackNames.contains(*monitor.interfaceName()));
    EXPECT_TRUE(monitor.lastBytes().has_value());
    monitor.stop();
}
