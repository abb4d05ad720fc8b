// The main window against the floor of a bare Qt Widgets window, each started in its own
// process (bench/window_probe/) under the offscreen platform, over the stand-in container
// tool: the start to the first painted window, the start to the first populated container
// list, the peak memory and the CPU time and timer events at idle after the first load,
// and the main thread's longest busy stretch while the window refreshes 1,000 containers
// with the Containers table on screen. Times run from the moment this process spawns the
// probe (CLOCK_MONOTONIC, the same clock the probe prints).
#include "support/BenchRatios.h"
#include "support/ContainerListGenerator.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace moorline;

long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

const QString standInTool = QStringLiteral(CONTAINER_SIM_PATH);

// A temporary HOME with the stand-in tool's state in it, seeded by a shell script ($T is
// the tool), and the environment a probe needs to run the app over it offscreen.
class StandInState {
  public:
    explicit StandInState(const QByteArray &seed) : m_seed(seed)
    {
        const QString home = m_dir.path();
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), home);
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        m_environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        m_environment.insert(QStringLiteral("CONTAINER_APP_ROOT"), home + QStringLiteral("/app-root"));
        m_environment.insert(QStringLiteral("CONTAINER_SIM_PULL_DELAY_MS"), QStringLiteral("0"));
        m_environment.insert(QStringLiteral("MOORLINE_CONTAINER_TOOL"), standInTool);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        m_environment.remove(QStringLiteral("QT_NO_GLIB")); // the busy meter needs GLib's dispatcher
        m_ok = m_dir.isValid() && reseed();
    }

    // Puts the seeded state back (the app's first load may start containers).
    bool reseed()
    {
        QProcess shell;
        shell.setProcessEnvironment(m_environment);
        shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("set -e\nT='%1'\n").arg(standInTool) + QString::fromUtf8(m_seed)});
        return shell.waitForFinished(600000) && shell.exitStatus() == QProcess::NormalExit &&
               shell.exitCode() == 0;
    }

    bool ok() const { return m_ok; }
    const QProcessEnvironment &environment() const { return m_environment; }

  private:
    QTemporaryDir m_dir;
    QByteArray m_seed;
    QProcessEnvironment m_environment;
    bool m_ok = false;
};

StandInState &demoState()
{
    static StandInState state("$T sim seed-demo >/dev/null\n");
    return state;
}

constexpr int containerCount = 1000;

// 1,000 created containers, each publishing a port (made once, four at a time).
StandInState &thousandContainersState()
{
    static StandInState state("$T system start --disable-kernel-install >/dev/null 2>&1\n"
                              "echo kernel > \"$HOME/vmlinux\"\n"
                              "$T system kernel set --binary \"$HOME/vmlinux\"\n"
                              "$T image pull nginx >/dev/null 2>&1\n"
                              "seq 20001 " +
                              QByteArray::number(20000 + containerCount) +
                              " | xargs -P 4 -I{} $T create --name c{} -p {}:80 nginx >/dev/null\n");
    return state;
}

// One probe run: its "key number" lines, and every other line it printed.
struct ProbeRun {
    bool ok = false;
    long long spawnedNs = 0;
    std::map<std::string, double> values;
    QList<QByteArray> lines;
    QByteArray errors;

    bool has(const char *key) const { return values.count(key) != 0; }
    // Seconds from the spawn to a moment the probe printed.
    double secondsTo(const char *key) const { return double(values.at(key) - double(spawnedNs)) / 1e9; }
};

ProbeRun runProbe(const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment)
{
    ProbeRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    run.spawnedNs = monotonicNanoseconds();
    process.start(program, arguments);
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
    }
    run.errors = process.readAllStandardError();
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        bool number = false;
        const double value = words.size() == 2 ? words[1].toDouble(&number) : 0;
        if (number)
            run.values[words[0].toStdString()] = value;
        else if (!line.isEmpty())
            run.lines.append(line);
    }
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

bool failed(benchmark::State &state, const ProbeRun &run, std::initializer_list<const char *> keys)
{
    bool missing = !run.ok;
    for (const char *key : keys)
        missing = missing || !run.has(key);
    if (!missing)
        return false;
    std::fprintf(stderr, "probe failed; its errors:\n%s\n", run.errors.constData());
    state.SkipWithError("the probe failed or did not print its figures");
    return true;
}

const QString bareProbe = QStringLiteral(BARE_WINDOW_PROBE_PATH);
const QString mainProbe = QStringLiteral(MAIN_WINDOW_PROBE_PATH);

void startToFirstPaint(benchmark::State &state, const QString &probe)
{
    StandInState &demo = demoState();
    double toMain = 0;
    for (auto _ : state) {
        if (!demo.reseed()) {
            state.SkipWithError("cannot seed the demo state");
            break;
        }
        const ProbeRun run =
            runProbe(probe, {QStringLiteral("--until"), QStringLiteral("paint")}, demo.environment());
        if (failed(state, run, {"main-ns", "first-paint-ns"}))
            break;
        state.SetIterationTime(run.secondsTo("first-paint-ns"));
        toMain += run.secondsTo("main-ns");
    }
    state.counters["spawn_to_main_ms"] = benchmark::Counter(toMain * 1e3, benchmark::Counter::kAvgIterations);
}

// 1. From the spawn to the end of the first paint of the window (all of it flushed).
void BM_StartToFirstPaintBareWindow(benchmark::State &state)
{
    startToFirstPaint(state, bareProbe);
}

void BM_StartToFirstPaintMainWindow(benchmark::State &state)
{
    startToFirstPaint(state, mainProbe);
}

// 1b. The same two starts taken in turns, a bare window and then the main window, each pair
// within a fraction of a second: the machine's load changes far more between two
// benchmarks than within a pair. The counter holds the median of the pairs' ratios.
void BM_StartToFirstPaintMainOverBareInTurns(benchmark::State &state)
{
    StandInState &demo = demoState();
    std::vector<double> ratios;
    for (auto _ : state) {
        const ProbeRun bare =
            runProbe(bareProbe, {QStringLiteral("--until"), QStringLiteral("paint")}, demo.environment());
        if (!demo.reseed()) {
            state.SkipWithError("cannot seed the demo state");
            break;
        }
        const ProbeRun main =
            runProbe(mainProbe, {QStringLiteral("--until"), QStringLiteral("paint")}, demo.environment());
        if (failed(state, bare, {"first-paint-ns"}) || failed(state, main, {"first-paint-ns"}))
            break;
        state.SetIterationTime(main.secondsTo("first-paint-ns"));
        ratios.push_back(main.secondsTo("first-paint-ns") / bare.secondsTo("first-paint-ns"));
    }
    if (ratios.empty())
        return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["main_over_bare"] = ratios[ratios.size() / 2];
}

// 2. From the first paint to the Containers table's first rows, through the first load
// the window starts when shown; counters give the same from the spawn, and the end of
// the whole first load (every staggered list and the service status).
void BM_FirstPaintToPopulatedList(benchmark::State &state)
{
    StandInState &demo = demoState();
    double toPopulated = 0;
    double toFirstLoad = 0;
    double longestBusy = 0;
    double longestBusyCpu = 0;
    double rows = 0;
    for (auto _ : state) {
        if (!demo.reseed()) {
            state.SkipWithError("cannot seed the demo state");
            break;
        }
        const ProbeRun run = runProbe(mainProbe, {QStringLiteral("--until"), QStringLiteral("first-load")},
                                      demo.environment());
        if (failed(state, run, {"first-paint-ns", "populated-ns", "first-load-ns", "first-load-rows"}))
            break;
        state.SetIterationTime(run.secondsTo("populated-ns") - run.secondsTo("first-paint-ns"));
        toPopulated += run.secondsTo("populated-ns");
        toFirstLoad += run.secondsTo("first-load-ns");
        rows = run.values.at("first-load-rows");
        for (const QByteArray &line : run.lines) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() >= 9 && words[0] == "first-load-busy") {
                longestBusy = std::max(longestBusy, words[6].toDouble());
                longestBusyCpu = std::max(longestBusyCpu, words[8].toDouble());
            }
        }
    }
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["start_to_populated_ms"] = benchmark::Counter(toPopulated * 1e3, average);
    state.counters["start_to_first_load_ms"] = benchmark::Counter(toFirstLoad * 1e3, average);
    state.counters["rows"] = rows;
    state.counters["first_load_longest_busy_ms"] = longestBusy;
    state.counters["first_load_longest_busy_cpu_ms"] = longestBusyCpu;
}

// The stand-in's own run of the list the first load shows, on the same state.
void BM_StandInContainerList(benchmark::State &state)
{
    StandInState &demo = demoState();
    const QStringList arguments{QStringLiteral("list"), QStringLiteral("--all"), QStringLiteral("--format"),
                                QStringLiteral("json")};
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(demo.environment());
        const long long spawned = monotonicNanoseconds();
        process.start(standInTool, arguments);
        const bool finished = process.waitForFinished(60000);
        const long long ended = monotonicNanoseconds();
        if (!finished || process.exitCode() != 0 || !process.readAllStandardOutput().startsWith('[')) {
            state.SkipWithError("the stand-in's list failed");
            break;
        }
        state.SetIterationTime(double(ended - spawned) / 1e9);
    }
}

// 3 and 4. After the first load (the bare window: after its first paint) and half a
// second more: the CPU time of 3 s of idling is the benchmark's time; the counters hold
// the timer events of those 3 s and of the half second before, the CPU time and timer
// events of the 3 s after them ("steady"), and the peak memory at the end.
void idleAfterFirstLoad(benchmark::State &state, const QString &probe, bool hidden = false)
{
    StandInState &demo = demoState();
    QStringList arguments{QStringLiteral("--until"),     QStringLiteral("idle"),
                          QStringLiteral("--settle-ms"), QStringLiteral("500"),
                          QStringLiteral("--idle-ms"),   QStringLiteral("3000")};
    if (hidden)
        arguments.append(QStringLiteral("--hidden"));
    for (auto _ : state) {
        if (!demo.reseed()) {
            state.SkipWithError("cannot seed the demo state");
            break;
        }
        const ProbeRun run = runProbe(probe, arguments, demo.environment());
        if (failed(state, run,
                   {"idle-cpu-ms", "idle-timer-events", "settle-timer-events", "steady-cpu-ms",
                    "steady-timer-events", "vmhwm-kb"}))
            break;
        state.SetIterationTime(std::max(run.values.at("idle-cpu-ms") / 1e3, 1e-9));
        state.counters["idle_cpu_ms"] = run.values.at("idle-cpu-ms");
        state.counters["idle_timer_events"] = run.values.at("idle-timer-events");
        state.counters["settle_timer_events"] = run.values.at("settle-timer-events");
        state.counters["steady_cpu_ms"] = run.values.at("steady-cpu-ms");
        state.counters["steady_timer_events"] = run.values.at("steady-timer-events");
        state.counters["vmhwm_MB"] = run.values.at("vmhwm-kb") / 1024;
        state.counters["vmrss_MB"] = run.values.at("vmrss-kb") / 1024;
        // Which timers ticked, to stderr: the table keeps to figures.
        for (const QByteArray &line : run.lines)
            if (line.contains("-timer "))
                std::fprintf(stderr, "  %s\n", line.constData());
    }
}

void BM_IdleAfterFirstLoadBareWindow(benchmark::State &state)
{
    idleAfterFirstLoad(state, bareProbe);
}

// On screen the Containers tab samples the running containers' use every second.
void BM_IdleAfterFirstLoadMainWindow(benchmark::State &state)
{
    idleAfterFirstLoad(state, mainProbe);
}

// Hidden (closed to the tray): nothing may run.
void BM_IdleAfterFirstLoadHiddenMainWindow(benchmark::State &state)
{
    idleAfterFirstLoad(state, mainProbe, true);
}

// 5. Ten refreshContainers(ReloadRecording::Shown, RunningContainers::Remember) of 1,000 containers with the
// Containers table on screen, each with the repaint it causes: the longest busy stretch of the main thread is
// the benchmark's time; counters hold its CPU time, the median refresh's busy time, the
// longest stretch of the refreshes after the first (the first records a new output in the
// console, the others the same text again) and of the first load that filled the empty table.
void refreshOnScreen(benchmark::State &state, const QProcessEnvironment &environment)
{
    for (auto _ : state) {
        const ProbeRun run = runProbe(mainProbe,
                                      {QStringLiteral("--until"), QStringLiteral("refresh"),
                                       QStringLiteral("--refreshes"), QStringLiteral("10")},
                                      environment);
        if (failed(state, run, {"refresh-rows", "containers-visible"}))
            break;
        double longest = 0;
        double longestCpu = 0;
        double firstLoadLongest = 0;
        double firstLoadLongestCpu = 0;
        double laterLongest = 0; // of the refreshes after the first
        double laterLongestCpu = 0;
        std::vector<double> busy;
        for (const QByteArray &line : run.lines) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() < 9)
                continue;
            if (words[0] == "refresh") {
                if (!busy.empty()) {
                    laterLongest = std::max(laterLongest, words[6].toDouble());
                    laterLongestCpu = std::max(laterLongestCpu, words[8].toDouble());
                }
                busy.push_back(words[4].toDouble());
                longest = std::max(longest, words[6].toDouble());
                longestCpu = std::max(longestCpu, words[8].toDouble());
            } else if (words[0] == "first-load-busy") {
                firstLoadLongest = words[6].toDouble();
                firstLoadLongestCpu = words[8].toDouble();
            }
            if (qEnvironmentVariableIsSet("MOORLINE_BENCH_TRACE"))
                std::fprintf(stderr, "%s\n", line.constData());
        }
        if (busy.empty() || run.values.at("refresh-rows") != containerCount ||
            run.values.at("containers-visible") != 1) {
            state.SkipWithError("the refreshes did not show 1,000 containers");
            break;
        }
        std::sort(busy.begin(), busy.end());
        state.SetIterationTime(longest / 1e3);
        state.counters["longest_busy_cpu_ms"] = longestCpu;
        state.counters["median_refresh_busy_ms"] = busy[busy.size() / 2];
        state.counters["later_longest_busy_ms"] = laterLongest;
        state.counters["later_longest_busy_cpu_ms"] = laterLongestCpu;
        state.counters["first_load_longest_busy_ms"] = firstLoadLongest;
        state.counters["first_load_longest_busy_cpu_ms"] = firstLoadLongestCpu;
    }
}

void BM_RefreshThousandContainersOnScreen(benchmark::State &state)
{
    StandInState &thousand = thousandContainersState();
    if (!thousand.ok()) {
        state.SkipWithError("cannot seed 1,000 containers");
        return;
    }
    refreshOnScreen(state, thousand.environment());
}

// The same when every row is new at every refresh: the tool's list alternates between two
// generated lists of 1,000 containers with no id in common (other commands go to the stand-in).
void BM_RefreshThousandNewContainersOnScreen(benchmark::State &state)
{
    StandInState &thousand = thousandContainersState();
    QTemporaryDir dir;
    const QByteArray first = bench::generatedContainerList(containerCount);
    const QByteArray second = QByteArray(first).replace("app-", "new-");
    const QString tool = dir.path() + QStringLiteral("/container");
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray script = "#!/bin/sh\nif [ \"$1\" = list ]; then\n  n=$(cat '" + folder +
                              "/next' 2>/dev/null || echo 0)\n  echo $((1 - n)) > '" + folder +
                              "/next'\n  exec cat '" + folder + "/list'$n.json\nfi\nexec '" +
                              QFile::encodeName(standInTool) + "' \"$@\"\n";
    bool written = thousand.ok() && dir.isValid();
    for (const auto &[name, bytes] :
         {std::pair{QStringLiteral("/list0.json"), first}, std::pair{QStringLiteral("/list1.json"), second},
          std::pair{QStringLiteral("/container"), script}}) {
        QFile file(dir.path() + name);
        written = written && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    if (!written || !QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        state.SkipWithError("cannot write the alternating list tool");
        return;
    }
    QProcessEnvironment environment = thousand.environment();
    environment.insert(QStringLiteral("MOORLINE_CONTAINER_TOOL"), tool);
    refreshOnScreen(state, environment);
}

BENCHMARK(BM_StartToFirstPaintBareWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstPaintMainWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstPaintMainOverBareInTurns)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintToPopulatedList)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandInContainerList)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleAfterFirstLoadBareWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleAfterFirstLoadMainWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleAfterFirstLoadHiddenMainWindow)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshThousandContainersOnScreen)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshThousandNewContainersOnScreen)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

const bool ratios =
    // The goal is held by the starts taken in turns (below); this one compares two separate runs.
    bench::registerRatio({"main window / bare window, start to first paint", "BM_StartToFirstPaintMainWindow",
                          "BM_StartToFirstPaintBareWindow", 0}) &&
    bench::registerRatio({"populated list after first paint / stand-in list run",
                          "BM_FirstPaintToPopulatedList", "BM_StandInContainerList", 2.0});

// The goals held against fixed bounds: the main thread's longest stretch while 1,000 containers
// refresh on screen (the same rows again, and every row new); idling with the window hidden once
// the start-up's one-off retries to bring the window forward are over; memory with it on screen.
const bool bounds =
    bench::registerBound({"main window / bare window, start to first paint, in turns",
                          "BM_StartToFirstPaintMainOverBareInTurns", "main_over_bare", 2.0, "x"}) &&
    bench::registerBound({"refresh 1,000 on screen: longest main-thread stretch",
                          "BM_RefreshThousandContainersOnScreen", "", 8.0, "ms"}) &&
    bench::registerBound({"refresh 1,000 all new: longest main-thread stretch",
                          "BM_RefreshThousandNewContainersOnScreen", "", 8.0, "ms"}) &&
    bench::registerBound({"idle, window hidden: timer events in the steady 3 s",
                          "BM_IdleAfterFirstLoadHiddenMainWindow", "steady_timer_events", 0, ""}) &&
    // The probe's own loop costs about 1 ms of CPU in 3 s (the bare window's figure).
    bench::registerBound({"idle, window hidden: CPU in the steady 3 s",
                          "BM_IdleAfterFirstLoadHiddenMainWindow", "steady_cpu_ms", 2.0, "ms"}) &&
    bench::registerBound(
        {"idle main window on screen: RSS", "BM_IdleAfterFirstLoadMainWindow", "vmrss_MB", 45.0, "MB"});

} // namespace
