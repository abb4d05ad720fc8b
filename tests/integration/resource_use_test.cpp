// Live resource use and disk usage against the stand-in tool holding the demo state: the
// sampler's life cycle (nothing while not shown, one run at a time while shown, a hung or
// unreadable run reported once), `system df`, and reclaiming space with every prune.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/HandClock.h"
#include "support/TestSupport.h"
#include "support/WatchedToolRunner.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using moorline::test::await;

namespace {

// Counts the stats runs under way over the stand-in, and the most at once.
class StatsRunCounter : public ToolRunner {
  public:
    explicit StatsRunCounter(std::shared_ptr<ToolRunner> inner) : m_inner(std::move(inner)) {}

    int started = 0;
    int inFlight = 0;
    int mostAtOnce = 0;

    std::optional<QString> containerExecutableURL() const override
    {
        return m_inner->containerExecutableURL();
    }
    QCoro::Task<CLIResult> run(QStringList args, RunOptions options = {}) override
    {
        const bool stats = args.value(0) == u"stats"_s;
        if (stats) {
            ++started;
            mostAtOnce = std::max(mostAtOnce, ++inFlight);
        }
        const auto inner = m_inner;
        CLIResult result = co_await inner->run(std::move(args), std::move(options));
        if (stats)
            --inFlight;
        co_return result;
    }
    QCoro::Task<CLIResult> runExecutable(QString program, QStringList arguments,
                                         std::optional<QProcessEnvironment> environment = std::nullopt,
                                         RunOptions options = {}) override
    {
        const auto inner = m_inner;
        co_return co_await inner->runExecutable(std::move(program), std::move(arguments),
                                                std::move(environment), std::move(options));
    }

  private:
    std::shared_ptr<ToolRunner> m_inner;
};

class ResourceUseOverDemoState : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString();
        sim.setVariable("CONTAINER_SIM_STATS_INTERVAL_MS", u"0"_s);
        // Each pause between two runs is a second on the clock.
        clock->duringWait = [this] { clock->advance(1s); };
        await(model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                      RunningContainers::LeaveRemembered));
    }
    void TearDown() override
    {
        stats.setShown(false);
        EXPECT_TRUE(QTest::qWaitFor([this] { return counter->inFlight == 0; }, 10000));
    }
    int statsLogEntries()
    {
        int count = 0;
        for (const LogEntry &entry : model.console().logEntries())
            count += entry.command.startsWith(u"container stats"_s) ? 1 : 0;
        return count;
    }
    QSet<QString> runningIds()
    {
        QSet<QString> ids;
        for (const ContainerListItem &item : model.containerArea().containers())
            if (isRunningContainer(item))
                ids.insert(item.id);
        return ids;
    }

    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    std::shared_ptr<test::WatchedToolRunner> watched = std::make_shared<test::WatchedToolRunner>(
        std::make_shared<ContainerCLI>(QStringList{test::simToolPath()}));
    std::shared_ptr<StatsRunCounter> counter = std::make_shared<StatsRunCounter>(watched);
    std::shared_ptr<test::HandClock> clock = std::make_shared<test::HandClock>();
    ContainerViewModel model{ViewModelServices{counter, clock, Endpoints{}, nullptr}};
    StatsArea &stats = model.statsArea();
};

TEST_F(ResourceUseOverDemoState, SamplesOneRunAtATimeOnlyWhileShown)
{
    QTest::qWait(50);
    EXPECT_FALSE(stats.isSampling());
    EXPECT_EQ(counter->started, 0);

    stats.setShown(true);
    EXPECT_TRUE(stats.isSampling());
    ASSERT_TRUE(QTest::qWaitFor([this] { return counter->started >= 4; }, 20000));
    EXPECT_EQ(counter->mostAtOnce, 1);
    // Every running container has figures from two samples; the memory limit is its own.
    EXPECT_EQ(QSet<QString>(stats.usage().keyBegin(), stats.usage().keyEnd()), runningIds());
    for (const ContainerUsage &usage : stats.usage()) {
        ASSERT_TRUE(usage.cpuPercent) << usage.id.toStdString();
        EXPECT_GT(*usage.cpuPercent, 0.0) << usage.id.toStdString(); // the counters grow
        EXPECT_TRUE(usage.memoryUsedBytes && usage.networkRxBytesPerSecond) << usage.id.toStdString();
    }
    EXPECT_EQ(stats.usage().value(u"web"_s).memoryLimitBytes, 2ull << 30);
    EXPECT_EQ(stats.usage().value(u"cache"_s).memoryLimitBytes, 512ull << 20);
    EXPECT_EQ(statsLogEntries(), 0); // information runs stay out of the log
    EXPECT_TRUE(watched->refused().isEmpty()) << watched->refused().join(u'\n').toStdString();

    // Hidden: the run under way is stopped and no other starts.
    stats.setShown(false);
    EXPECT_FALSE(stats.isSampling());
    ASSERT_TRUE(QTest::qWaitFor([this] { return counter->inFlight == 0; }, 10000));
    const int startedBefore = counter->started;
    QTest::qWait(100);
    EXPECT_EQ(counter->started, startedBefore);

    // A container stopped outside the window drops out after the next reading.
    stats.setShown(true);
    await(model.services().runner->run({u"stop"_s, u"cache"_s}));
    const int before = counter->started;
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter->started >= before + 2; }, 20000));
    EXPECT_FALSE(stats.usage().contains(u"cache"_s));
    EXPECT_TRUE(stats.usage().contains(u"web"_s));
}

TEST_F(ResourceUseOverDemoState, NoContainerRunningRunsNothing)
{
    await(model.services().runner->run({u"stop"_s, u"--all"_s}));
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    stats.setShown(true);
    QTest::qWait(100);
    EXPECT_FALSE(stats.isSampling());
    EXPECT_EQ(counter->started, 0);
}

// A run that hangs is cancelled at the time limit; the failure is recorded once, however often it
// happens, and again only after a run has succeeded meanwhile.
TEST_F(ResourceUseOverDemoState, HungAndUnreadableRunsAreReportedOnce)
{
    stats.setTimeLimit(300ms);
    sim.setVariable("CONTAINER_SIM_FAULTS", uR"({"stats": {"sleepMs": 60000}})"_s);
    stats.setShown(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return counter->started >= 3; }, 20000));
    EXPECT_EQ(counter->mostAtOnce, 1);
    EXPECT_EQ(statsLogEntries(), 1);
    EXPECT_TRUE(model.console().lastRawError().contains(u"Timed out after"_s))
        << model.console().lastRawError().toStdString();

    // Figures from good runs, then output cut short: the figures stay, said once more.
    sim.setVariable("CONTAINER_SIM_FAULTS", QString());
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return stats.usage().value(u"web"_s).cpuPercent.has_value(); }, 20000));
    const ContainerUsages good = stats.usage();
    sim.setVariable("CONTAINER_SIM_FAULTS",
                    uR"({"stats": {"stdout": "[{\"id\":\"web\",\"cpuUsa", "exit": 0}})"_s);
    const int before = counter->started;
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter->started >= before + 3; }, 20000));
    EXPECT_EQ(statsLogEntries(), 2);
    EXPECT_EQ(stats.usage().keys().size(), good.keys().size());
    EXPECT_EQ(stats.usage().value(u"web"_s), good.value(u"web"_s));
}

TEST_F(ResourceUseOverDemoState, DiskUsageAndReclaimingSpaceWithEveryPrune)
{
    DiskArea &disk = model.diskArea();
    await(disk.refreshDiskUsage(ReloadRecording::Silent));
    QStringList keys;
    for (const DiskUsageKind &kind : disk.diskUsage())
        keys.append(kind.key);
    EXPECT_EQ(keys, (QStringList{u"images"_s, u"containers"_s, u"volumes"_s}));

    // Something of every kind that nothing uses.
    for (const QStringList &args : {QStringList{u"volume"_s, u"create"_s, u"scratch"_s},
                                    QStringList{u"network"_s, u"create"_s, u"lab"_s},
                                    QStringList{u"image"_s, u"pull"_s, u"alpine:latest"_s}})
        ASSERT_EQ(await(model.services().runner->run(args)).exitCode, 0) << args.join(u' ').toStdString();
    await(model.refreshAll());
    const ReclaimPlan plan = disk.reclaimPlan();
    EXPECT_EQ(plan.stoppedContainers.size(), 3) << plan.stoppedContainers.join(u' ').toStdString();
    EXPECT_TRUE(plan.unusedVolumes.contains(u"scratch"_s));
    EXPECT_FALSE(plan.unusedVolumes.contains(u"pgdata"_s)); // the stopped db holds it
    EXPECT_EQ(plan.unusedNetworks, QStringList{u"lab"_s});
    EXPECT_TRUE(plan.unusedTaggedImages.contains(u"docker.io/library/alpine:latest"_s));

    const qsizetype logBefore = model.console().logEntries().size();
    await(disk.reclaimSpace(ReclaimChoice{true, true, true, true, true}, plan));
    QStringList commands;
    for (qsizetype i = logBefore; i < model.console().logEntries().size(); ++i)
        commands.append(model.console().logEntries()[i].command);
    EXPECT_EQ(commands, (QStringList{u"container volume prune"_s, u"container network prune"_s,
                                     u"container image delete "_s + plan.unusedTaggedImages.join(u' '),
                                     u"container prune"_s}));
    EXPECT_TRUE(watched->refused().isEmpty()) << watched->refused().join(u'\n').toStdString();

    // Exactly what the plan named went; what any container used stays.
    const ReclaimPlan after = disk.reclaimPlan();
    EXPECT_TRUE(after.stoppedContainers.isEmpty());
    for (const ImageListItem &image : model.imageArea().images())
        EXPECT_FALSE(plan.unusedTaggedImages.contains(image.reference)) << image.reference.toStdString();
    QStringList volumes;
    for (const VolumeListItem &volume : model.volumeArea().volumes())
        volumes.append(volume.name);
    EXPECT_TRUE(volumes.contains(u"pgdata"_s)); // now unused, but not in the plan that ran
    EXPECT_FALSE(volumes.contains(u"scratch"_s));
    QStringList networks;
    for (const NetworkListItem &network : model.networkArea().networks())
        networks.append(network.name);
    EXPECT_FALSE(networks.contains(u"lab"_s));
    EXPECT_TRUE(networks.contains(u"default"_s));
    // The figures were read again.
    for (const DiskUsageKind &kind : disk.diskUsage()) {
        if (kind.key == u"containers"_s) {
            EXPECT_EQ(kind.reclaimableBytes, 0u);
        }
    }
}

// `system df` answering something unreadable keeps the figures and says so once.
TEST_F(ResourceUseOverDemoState, UnreadableDiskUsageKeepsTheFigures)
{
    DiskArea &disk = model.diskArea();
    await(disk.refreshDiskUsage(ReloadRecording::Silent));
    const QList<DiskUsageKind> good = disk.diskUsage();
    ASSERT_FALSE(good.isEmpty());
    sim.setVariable("CONTAINER_SIM_FAULTS",
                    uR"({"system df": {"stdout": "{\n  \"images\" : {", "exit": 0}})"_s);
    await(disk.refreshDiskUsage(ReloadRecording::Silent));
    await(disk.refreshDiskUsage(ReloadRecording::Silent));
    EXPECT_EQ(disk.diskUsage(), good);
    int notes = 0;
    for (const LogEntry &entry : model.console().logEntries())
        notes += entry.command == u"container system df --format json"_s ? 1 : 0;
    EXPECT_EQ(notes, 1);
}

} // namespace
