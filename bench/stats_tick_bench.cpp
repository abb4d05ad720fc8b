// What one resource-use tick costs the main thread with the Containers tab on screen: the stats
// answer for 100 running containers read, the rates worked out, the CPU and memory columns (the
// table sorted by CPU) and the selected container's charts updated and painted. And what the
// sampling costs while the tab is hidden: no run, no busy time.
#include "support/BenchRatios.h"
#include "support/ContainerListGenerator.h"
#include "support/HandClock.h"
#include "support/MainThreadBusyMeter.h"
#include "support/TestSupport.h"

#include "state/window/ContainerViewModel.h"
#include "ui/containers/ContainersView.h"
#include "ui/widgets/ResourceTable.h"

#include <QApplication>
#include <QEventLoop>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <qcorotimer.h>

#include <benchmark/benchmark.h>

namespace {

using namespace moorline;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Answers the list with generated containers and every stats run with counters that grow by a
// second's worth per run, at once (the tool's own time is not the app's).
class GeneratedTool : public ToolRunner {
  public:
    explicit GeneratedTool(int count) : m_list(bench::generatedContainerList(count)) {}

    QStringList runningIds;
    int statsRuns = 0;

    std::optional<QString> containerExecutableURL() const override { return u"/generated/container"_s; }
    QCoro::Task<CLIResult> run(QStringList args, RunOptions options = {}) override
    {
        CLIResult result;
        const QByteArray output = args.value(0) == u"stats"_s ? statsOutput() : m_list;
        if (options.keepStandardOutputBytes)
            result.stdoutBytes = output;
        else
            result.stdout = QString::fromUtf8(output);
        co_return result;
    }
    QCoro::Task<CLIResult> runExecutable(QString, QStringList, std::optional<QProcessEnvironment>,
                                         RunOptions) override
    {
        co_return CLIResult{};
    }

  private:
    QByteArray statsOutput()
    {
        const quint64 tick = quint64(++statsRuns);
        QByteArray out = "[";
        for (qsizetype i = 0; i < runningIds.size(); ++i) {
            const quint64 share = quint64(i % 40 + 1) * 10'000; // µs of CPU per second
            out += (i ? "," : "") + QByteArray("{\"blockReadBytes\":") + QByteArray::number(tick * 4096) +
                   ",\"blockWriteBytes\":" + QByteArray::number(tick * 8192) +
                   ",\"cpuUsageUsec\":" + QByteArray::number(tick * share) + ",\"id\":\"" +
                   runningIds[i].toUtf8() + "\",\"memoryLimitBytes\":1073741824,\"memoryUsageBytes\":" +
                   QByteArray::number(quint64(20 + i % 50) << 20) +
                   ",\"networkRxBytes\":" + QByteArray::number(tick * 120'000) +
                   ",\"networkTxBytes\":" + QByteArray::number(tick * 8000) + ",\"numProcesses\":3}";
        }
        return out + "]\n";
    }

    QByteArray m_list;
};

// A clock whose pauses end only when the process does: the sampling loop takes its first
// reading when the tab appears and then leaves every tick to the benchmark.
class HeldClock : public test::HandClock {
  public:
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_await QCoro::sleepFor(24h); }
};

struct Window {
    explicit Window(std::shared_ptr<ToolRunner> tool, std::shared_ptr<Clock> clock)
        : model(ViewModelServices{std::move(tool), std::move(clock), Endpoints{}, nullptr})
    {
        view = new ContainersView(&model);
        tabs.addTab(view, u"Containers"_s);
        tabs.addTab(new QWidget, u"Other"_s);
        tabs.resize(1180, 780);
    }
    test::TempHome home;
    ContainerViewModel model;
    QTabWidget tabs;
    ContainersView *view;
};

QStringList runningIds(ContainerViewModel &model)
{
    QStringList ids;
    for (const ContainerListItem &item : model.containerArea().containers())
        if (isRunningContainer(item))
            ids.append(item.id);
    return ids;
}

void BM_StatsTickOnScreen(benchmark::State &state)
{
    const int running = int(state.range(0));
    auto tool = std::make_shared<GeneratedTool>(running * 4 / 3 + 1); // every fourth one stopped
    auto clock = std::make_shared<HeldClock>();
    Window window(tool, clock);
    QCoro::waitFor(window.model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                                  RunningContainers::LeaveRemembered));
    tool->runningIds = runningIds(window.model).mid(0, running);
    window.tabs.show();
    if (!QTest::qWaitForWindowExposed(&window.tabs)) {
        state.SkipWithError("the window was not exposed");
        return;
    }
    // range(1): the table sorted by CPU (1) or not (0); range(2): a container selected, so its
    // charts follow (1), or none (0). The parts show where a tick's time goes.
    if (state.range(1))
        window.view->table()->view()->sortByColumn(ContainersTableModel::CpuColumn, Qt::DescendingOrder);
    if (state.range(2))
        window.view->table()->selectId(tool->runningIds.first());
    StatsArea &stats = window.model.statsArea();
    for (int warm = 0; warm < 3; ++warm) {
        clock->advance(1s);
        QCoro::waitFor(stats.sampleOnce());
        QApplication::processEvents();
    }
    for (auto _ : state) {
        clock->advance(1s);
        QCoro::waitFor(stats.sampleOnce());
        QApplication::processEvents(); // the repaint of the table and the charts
    }
    if (stats.usage().size() != running || !stats.usage().begin()->cpuPercent)
        state.SkipWithError("the ticks gave no figures");
    state.counters["containers"] = double(stats.usage().size());
}
BENCHMARK(BM_StatsTickOnScreen)
    ->Args({100, 1, 1})
    ->Args({100, 0, 1})
    ->Args({100, 1, 0})
    ->Args({100, 0, 0})
    ->Unit(benchmark::kMillisecond);

const bool tickBound =
    bench::registerBound({"stats tick, 100 containers, sorted, charts", "BM_StatsTickOnScreen/100/1/1", "",
                          2.0, "ms", bench::Ratio::Time::Cpu});

// One second of the window with the Containers tab hidden, the real clock: no run and (almost)
// no main-thread time.
void BM_OneSecondWithTheTabHidden(benchmark::State &state)
{
    auto tool = std::make_shared<GeneratedTool>(134);
    Window window(tool, std::make_shared<SystemClock>());
    QCoro::waitFor(window.model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                                  RunningContainers::LeaveRemembered));
    tool->runningIds = runningIds(window.model);
    window.tabs.setCurrentIndex(1);
    window.tabs.show();
    (void)QTest::qWaitForWindowExposed(&window.tabs);
    QTest::qWait(200); // the first paint
    bench::MainThreadBusyMeter meter;
    double busy = 0;
    for (auto _ : state) {
        meter.start();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        busy += meter.stop().busySeconds;
    }
    state.counters["stats_runs"] = double(tool->statsRuns);
    state.counters["main_busy_ms"] = benchmark::Counter(busy * 1e3, benchmark::Counter::kAvgIterations);
    if (window.model.statsArea().isSampling() || tool->statsRuns != 0)
        state.SkipWithError("the hidden tab sampled");
}
BENCHMARK(BM_OneSecondWithTheTabHidden)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
