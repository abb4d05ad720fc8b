// What one throughput tick costs the main thread: the tick over this machine's interface
// list, the same tick over a scripted list (the monitor's own work), and the bare
// getifaddrs/freeifaddrs walk it is built on. Also the automatic choice in real time: its
// 0.15-second window is a wait on the event loop, not a pause of the main thread.
#include "support/BenchRatios.h"
#include "support/HandClock.h"
#include "support/MainThreadBusyMeter.h"

#include "throughput/NetworkThroughputMonitor.h"

#include <QEventLoop>

#include <qcorotask.h>

#include <benchmark/benchmark.h>

#include <ifaddrs.h>

namespace {

using namespace moorline;
using namespace Qt::StringLiterals;

// The first non-loopback interface with counters, or an empty name.
QString measurableInterface()
{
    SystemInterfaceCounters counters;
    const auto entries = counters.readEntries();
    if (entries) {
        for (const InterfaceAddressEntry &entry : *entries) {
            if (!entry.isLoopback && entry.counters)
                return entry.name;
        }
    }
    return {};
}

void runTicks(benchmark::State &state, const std::shared_ptr<InterfaceCounterSource> &counters,
              const QString &name)
{
    // Real waits, but a time that moves one second per tick, so every tick is an ordinary one.
    auto clock = std::make_shared<test::HandClock>(1.0);
    NetworkThroughputMonitor monitor(counters, clock);
    QCoro::waitFor(monitor.selectInterface(name));
    qsizetype samples = 0;
    for (auto _ : state) {
        clock->advance(std::chrono::seconds(1));
        // With a readable interface and a baseline, a tick never waits: it is done on return.
        monitor.handleTimer();
        samples = monitor.samples().size();
    }
    if (samples == 0)
        state.SkipWithError("the ticks recorded no sample");
    state.counters["entries_per_walk"] =
        double(counters->readEntries().value_or(QList<InterfaceAddressEntry>()).size());
}

void BM_TickOverThisHost(benchmark::State &state)
{
    const QString name = measurableInterface();
    if (name.isEmpty()) {
        state.SkipWithError("no non-loopback interface with counters on this machine");
        return;
    }
    runTicks(state, std::make_shared<SystemInterfaceCounters>(), name);
}
BENCHMARK(BM_TickOverThisHost)->Unit(benchmark::kMicrosecond);

void BM_TickOverScriptedList(benchmark::State &state)
{
    auto host = std::make_shared<ScriptedInterfaceCounters>();
    // The shape of a typical host: loopback, two idle interfaces, the measured one.
    host->setInterface(u"lo"_s, InterfaceByteCounters{}, true);
    host->setInterface(u"ifb0"_s, InterfaceByteCounters{});
    host->setInterface(u"ifb1"_s, InterfaceByteCounters{});
    host->setInterface(u"eth0"_s, InterfaceByteCounters{});
    runTicks(state, host, u"eth0"_s);
}
BENCHMARK(BM_TickOverScriptedList)->Unit(benchmark::kMicrosecond);

void BM_BareGetifaddrs(benchmark::State &state)
{
    for (auto _ : state) {
        ifaddrs *list = nullptr;
        if (getifaddrs(&list) != 0) {
            state.SkipWithError("getifaddrs failed");
            break;
        }
        benchmark::DoNotOptimize(list);
        freeifaddrs(list);
    }
}
BENCHMARK(BM_BareGetifaddrs)->Unit(benchmark::kMicrosecond);

const bool tickRatio =
    bench::registerRatio({"tick over this host / bare getifaddrs walk", "BM_TickOverThisHost",
                          "BM_BareGetifaddrs", 0, bench::Ratio::Time::Cpu});

// selectInterface("Auto") with the real clock: wall time is the 0.15 s window; the main
// thread's busy time is what the choice really takes from it.
void BM_AutomaticChoiceOverThisHost(benchmark::State &state)
{
    NetworkThroughputMonitor monitor; // the host's interfaces, real waits
    bench::MainThreadBusyMeter meter;
    double busy = 0;
    double longest = 0;
    for (auto _ : state) {
        meter.start();
        QCoro::waitFor(monitor.selectInterface(NetworkThroughputMonitor::autoSelection()));
        const auto report = meter.stop();
        busy += report.busySeconds;
        longest = std::max(longest, report.longestBusySeconds);
    }
    if (!monitor.interfaceName())
        state.SkipWithError("no interface was chosen");
    state.counters["main_busy_ms"] = benchmark::Counter(busy * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["longest_busy_ms"] = longest * 1e3;
}
BENCHMARK(BM_AutomaticChoiceOverThisHost)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
