// One refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered) of 1,000 containers, the
// tool being a script that cats a pre-generated 1.x list, or the stand-in container tool. Measures how long
// the main thread is busy (not waiting in its event loop) during the refresh, and splits the refresh into its
// parts: the tool run, the off-thread decode and the model update.
#include "support/ContainerListGenerator.h"
#include "support/MainThreadBusyMeter.h"
#include "support/SimEnvironment.h"
#include "support/TempHome.h"

#include "cli/ContainerCLI.h"
#include "cli/ProcessLauncher.h"
#include "models/ResourceTableModels.h"
#include "records/ListRecords.h"
#include "state/window/ContainerViewModel.h"
#include "state/window/ListReload.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <qcorotask.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace moorline;

constexpr int containerCount = 1000;
const QStringList containerListArgs{QStringLiteral("list"), QStringLiteral("--all"),
                                    QStringLiteral("--format"), QStringLiteral("json")};

// A temporary HOME holding the list and the tool that prints it; the tool is in place while it lives.
struct ListTool {
    test::TempHome home;
    QByteArray list = bench::generatedContainerList(containerCount);

    ListTool()
    {
        const QString listPath = home.path() + QStringLiteral("/container-list.json");
        const QString toolPath = home.path() + QStringLiteral("/container");
        QFile listFile(listPath);
        QFile tool(toolPath);
        if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list) != list.size() ||
            !tool.open(QIODevice::WriteOnly) ||
            tool.write("#!/bin/sh\nexec cat '" + listPath.toLocal8Bit() + "'\n") < 0 ||
            !tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            std::fprintf(stderr, "cannot write the list tool\n");
            std::exit(2);
        }
        runner = std::make_shared<ContainerCLI>(QStringList{toolPath});
    }
    std::shared_ptr<ContainerCLI> runner;
};

// The stand-in container tool with a state of 1,000 containers (created once, in parallel).
struct StandInTool {
    test::TempHome home;
    test::SimEnvironment sim{home};

    StandInTool()
    {
        const QByteArray tool = QFile::encodeName(test::simToolPath());
        const QString scriptPath = home.path() + QStringLiteral("/seed.sh");
        QFile script(scriptPath);
        const QByteArray text = "set -e\nT='" + tool +
                                "'\n"
                                "$T system start --disable-kernel-install >/dev/null 2>&1\n"
                                "echo kernel > \"$HOME/vmlinux\"\n"
                                "$T system kernel set --binary \"$HOME/vmlinux\"\n"
                                "$T image pull nginx >/dev/null 2>&1\n"
                                "seq 20001 " +
                                QByteArray::number(20000 + containerCount) +
                                " | xargs -P 4 -I{} $T create --name c{} -p {}:80 nginx >/dev/null\n";
        const QByteArray command = "sh '" + QFile::encodeName(scriptPath) + "'";
        if (!script.open(QIODevice::WriteOnly) || script.write(text) != text.size() || !script.flush() ||
            std::system(command.constData()) != 0) {
            std::fprintf(stderr, "cannot seed the stand-in tool\n");
            std::exit(2);
        }
        runner = std::make_shared<ContainerCLI>(QStringList{QString::fromUtf8(tool)});
    }
    std::shared_ptr<ContainerCLI> runner;
};

struct BusyTotals {
    double busy = 0;
    double cpu = 0;
    double longest = 0;
    double longestCpu = 0;
    double modelUpdateStretch = 0;
    double modelUpdateStretchCpu = 0;
    int waits = 0;
    int changeSignals = 0; // refreshes that emitted containersChanged

    void add(const bench::MainThreadBusyMeter::Report &report, double modelUpdateMoment)
    {
        busy += report.busySeconds;
        cpu += report.threadCpuSeconds;
        longest = std::max(longest, report.longestBusySeconds);
        longestCpu = std::max(longestCpu, report.longestBusyCpuSeconds);
        const auto update = report.stretchAround(modelUpdateMoment);
        modelUpdateStretch += update.seconds;
        modelUpdateStretchCpu += update.cpuSeconds;
        waits += report.waits;
    }
    void publish(benchmark::State &state) const
    {
        const auto average = benchmark::Counter::kAvgIterations;
        state.counters["main_busy_ms"] = benchmark::Counter(busy * 1e3, average);
        state.counters["main_cpu_ms"] = benchmark::Counter(cpu * 1e3, average);
        state.counters["longest_busy_ms"] = longest * 1e3;
        state.counters["longest_busy_cpu_ms"] = longestCpu * 1e3;
        state.counters["update_stretch_ms"] = benchmark::Counter(modelUpdateStretch * 1e3, average);
        state.counters["update_stretch_cpu_ms"] = benchmark::Counter(modelUpdateStretchCpu * 1e3, average);
        state.counters["waits"] = benchmark::Counter(waits, average);
        state.counters["changed_signals"] = benchmark::Counter(changeSignals, average);
    }
};

// Refreshes `model` once under the meter; false when the list did not arrive.
bool meteredRefresh(ContainerViewModel &model, BusyTotals &totals)
{
    bench::MainThreadBusyMeter meter;
    double updateMoment = -1;
    const auto connection =
        QObject::connect(&model.containerArea(), &ContainersArea::containersChanged, &model,
                         [&updateMoment] { updateMoment = bench::MainThreadBusyMeter::now(); });
    meter.start();
    QCoro::waitFor(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    const auto report = meter.stop();
    QObject::disconnect(connection);
    totals.add(report, updateMoment);
    totals.changeSignals += updateMoment >= 0 ? 1 : 0;
    if (qEnvironmentVariableIsSet("MOORLINE_BENCH_TRACE")) {
        // Every busy stretch over 0.5 ms, to see where the main thread's time goes.
        std::fprintf(stderr, "refresh: wall %.2f ms, busy %.2f ms, containersChanged at %.2f ms\n",
                     report.wallSeconds * 1e3, report.busySeconds * 1e3, updateMoment * 1e3);
        for (const auto &stretch : report.busyStretches) {
            if (stretch.seconds > 0.0005)
                std::fprintf(stderr, "  busy from %8.2f ms for %6.2f ms (%6.2f ms CPU)\n",
                             stretch.startSeconds * 1e3, stretch.seconds * 1e3, stretch.cpuSeconds * 1e3);
        }
    }
    return model.containerArea().containers().size() == containerCount;
}

// The first refresh of a window: the model starts empty.
void BM_RefreshContainersIntoEmptyModel(benchmark::State &state)
{
    ListTool tool;
    BusyTotals totals;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<ContainerViewModel>(ViewModelServices{tool.runner, {}, {}, {}});
        state.ResumeTiming();
        const bool loaded = meteredRefresh(*model, totals);
        state.PauseTiming();
        model.reset();
        // QCoro deletes its future watcher later, and with it the last reference to the
        // rows: free them now, so the next iteration does not pay for this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError("the refresh did not load the list");
            break;
        }
    }
    totals.publish(state);
}

// A later refresh: the model holds the same 1,000 containers already.
template <typename Tool> void refreshAgain(benchmark::State &state)
{
    Tool tool;
    ContainerViewModel model(ViewModelServices{tool.runner, {}, {}, {}});
    QCoro::waitFor(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    BusyTotals totals;
    for (auto _ : state) {
        if (!meteredRefresh(model, totals)) {
            state.SkipWithError("the refresh did not load the list");
            break;
        }
    }
    totals.publish(state);
}

void BM_RefreshContainersAgain(benchmark::State &state)
{
    refreshAgain<ListTool>(state);
}

// The same against the stand-in tool holding 1,000 containers: its own run (reading
// and printing its state) replaces the script's plain cat.
void BM_RefreshContainersAgainFromStandIn(benchmark::State &state)
{
    refreshAgain<StandInTool>(state);
}

// Part 1: the tool run alone (child, pipe, UTF-8 decoding of its output).
void BM_RefreshPartToolRun(benchmark::State &state)
{
    ListTool tool;
    bench::MainThreadBusyMeter meter;
    BusyTotals totals;
    for (auto _ : state) {
        meter.start();
        RunOptions asBytes;
        asBytes.keepStandardOutputBytes = true;
        const CLIResult result = QCoro::waitFor(tool.runner->run(containerListArgs, asBytes));
        totals.add(meter.stop(), -1);
        if (result.exitCode != 0 || result.stdoutBytes.size() != tool.list.size()) {
            state.SkipWithError("the tool run failed");
            break;
        }
    }
    totals.publish(state);
}

// Part 2: what the refresh runs off the main thread: the tool's bytes decoded once, and a
// row built per element.
void BM_RefreshPartDecodeOffThread(benchmark::State &state)
{
    const QByteArray bytes = bench::generatedContainerList(containerCount);
    for (auto _ : state) {
        const auto objects = readListOutput(bytes, false).objects;
        QList<ContainerListItem> records;
        records.reserve(objects->size());
        for (const JSONObject &object : *objects)
            records.append(containerListItem(object));
        benchmark::DoNotOptimize(records);
    }
}

QList<ContainerListItem> builtRows(const QByteArray &text)
{
    const QList<JSONObject> objects = parseJSONObjectArray(text).value_or(QList<JSONObject>());
    QList<ContainerListItem> records;
    for (const JSONObject &object : objects)
        records.append(containerListItem(object));
    return records;
}

// Part 3: the window's table taking a refreshed list on the main thread: freshly built rows
// (new port ids, as every refresh makes) with one container's state changed, merged by id.
void BM_RefreshPartTableModelOneChange(benchmark::State &state)
{
    const QByteArray text = bench::generatedContainerList(containerCount);
    ContainersTableModel table;
    table.setRows(builtRows(text));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<ContainerListItem> records = builtRows(text);
        records[round++ % containerCount].state = QStringLiteral("stopping");
        state.ResumeTiming();
        table.setRows(records);
    }
}

// The same when the tool printed the same list again: nothing shown changes, nothing is emitted.
void BM_RefreshPartTableModelUnchanged(benchmark::State &state)
{
    const QByteArray text = bench::generatedContainerList(containerCount);
    ContainersTableModel table;
    table.setRows(builtRows(text));
    const QList<ContainerListItem> same = builtRows(text);
    int changes = 0;
    const auto connection =
        QObject::connect(&table, &QAbstractItemModel::dataChanged, &table, [&changes] { ++changes; });
    for (auto _ : state)
        table.setRows(same);
    QObject::disconnect(connection);
    state.counters["changed_signals"] = benchmark::Counter(changes, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_RefreshContainersIntoEmptyModel)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshContainersAgain)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshContainersAgainFromStandIn)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshPartToolRun)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshPartDecodeOffThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshPartTableModelOneChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshPartTableModelUnchanged)->Unit(benchmark::kMillisecond);

} // namespace
