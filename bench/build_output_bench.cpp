// A build printing 100,000 lines of plain progress on stderr, streamed from a real child into
// BuildArea's reader and step list: how long the main thread is busy, and its longest stretch.
#include "support/BenchRatios.h"
#include "support/MainThreadBusyMeter.h"
#include "support/TempHome.h"

#include "cli/ContainerCLI.h"
#include "state/build/BuildArea.h"
#include "state/window/CommandConsole.h"

#include <QFile>

#include <qcorotask.h>

#include <benchmark/benchmark.h>

namespace {

using namespace moorline;

constexpr int stepCount = 100;
constexpr int linesPerStep = 998; // with each step's name and DONE line: 100,000 lines

// A stand-in for the tool that prints the progress of a build of 100 RUN steps and exits 0.
QString writeTool(const QString &folder)
{
    const QString path = folder + QStringLiteral("/build-tool.sh");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Only the markers %1 and %2 are filled in: the first arg() replaces both uses of %1 with 100,
    // the second puts 998 into %2, and awk's own %d and %03d pass through. The redirection covers
    // awk alone, so the progress goes to stderr and the final echo to stdout.
    file.write(QStringLiteral("#!/bin/sh\nawk 'BEGIN { for (s = 1; s <= %1; s++) {"
                              " printf \"#%d [%d/%1] RUN step %d\\n\", s, s, s;"
                              " for (i = 0; i < %2; i++) printf \"#%d 0.%03d output line %d of step %d\\n\", "
                              "s, i % 1000, i, s;"
                              " printf \"#%d DONE 0.1s\\n\", s } }' >&2\necho bench:latest\n")
                   .arg(stepCount)
                   .arg(linesPerStep)
                   .toUtf8());
    // Closing flushes the script to disk; Linux also refuses to execute a file that is still open
    // for writing.
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeUser);
    return path;
}

void BM_Build100000Lines(benchmark::State &state)
{
    test::TempHome home;
    const QString tool = writeTool(home.path());
    auto runner = std::make_shared<ContainerCLI>(QStringList{tool});
    auto clock = std::make_shared<ScaledClock>(0.0);
    // Declared before builds, which is given its address, so it is destroyed after it.
    CommandConsole console(runner, clock);
    BuildArea builds(AreaContext{runner, clock, &console, nullptr, nullptr}, nullptr);
    BuildRequest request;
    request.contextFolder = home.path();
    bench::MainThreadBusyMeter meter;
    double busy = 0;
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        meter.start();
        // Waiting spins an event loop on this thread, so output is handled here, between the
        // meter's start and stop.
        QCoro::waitFor(builds.build(request));
        const auto report = meter.stop();
        busy += report.busySeconds;
        longest = std::max(longest, report.longestBusySeconds);
        longestCpu = std::max(longestCpu, report.longestBusyCpuSeconds);
        // The same BuildArea serves every iteration, so its progress has to start afresh with each
        // build: steps left over from the one before would make 200, not 100. The line count is
        // only a minimum, 100 * (998 + 2) = 100,000.
        if (builds.outcome() != BuildOutcome::Succeeded || builds.progress().steps().size() != stepCount ||
            builds.progress().lineCount() < stepCount * (linesPerStep + 2)) {
            state.SkipWithError("the build did not read every step and line");
            break;
        }
    }
    state.counters["lines"] = double(stepCount * (linesPerStep + 2));
    // The busy time is a sum, averaged over the iterations; the two longest figures below are the
    // worst of all iterations.
    state.counters["main_busy_ms"] = benchmark::Counter(busy * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["longest_busy_ms"] = longest * 1e3;
    state.counters["longest_busy_cpu_ms"] = longestCpu * 1e3;
}

// Initialising this constant performs the registration before main() runs. The names must match
// the benchmark function and its counter exactly.
const bool bounded = bench::registerBound({"build printing 100,000 lines: longest main-thread stretch",
                                           "BM_Build100000Lines", "longest_busy_ms", 8.0, "ms"});

} // namespace

BENCHMARK(BM_Build100000Lines)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
