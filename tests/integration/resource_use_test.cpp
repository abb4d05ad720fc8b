// Live resource use and disk usage against the stand-in tool holding the demo state: the
// sampler's life cycle (nothing while not shown, one run at a time while shown, a hung or
// unreadable run reported once), `system df`, and reclaiming space with every prune.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/HandClock.h"
#include "support/TestSupport.h"
#include "support/WatchedToolRunner.h"

#include <QFile>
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

// An image pulled by digest: what the image list shows without a tag.
const QString untaggedAlpine =
    u"docker.io/library/alpine@sha256:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"_s;

// Something of every kind that nothing uses: a volume, a network, a tagged and an untagged
// image; and a machine, which `list` does not show, using the demo's otherwise unused image
// and a volume of its own.
void addUnusedAndAMachine(ToolRunner &tool, test::SimEnvironment &sim, const QString &folder)
{
    QFile catalog(folder + u"/catalog.json"_s);
    ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
    catalog.write("{\"" + untaggedAlpine.toUtf8() + "\": {\"config\": {\"Cmd\": [\"/bin/sh\"]}}}");
    catalog.close();
    sim.setVariable("CONTAINER_SIM_CATALOG", catalog.fileName());
    for (const QString &line :
         {u"volume create scratch"_s, u"network create lab"_s, u"image pull alpine:latest"_s,
          u"image pull "_s + untaggedAlpine, u"sim machine --name dev-3fa91c -v mdata:/home httpd:2.4"_s}) {
        const CLIResult result = await(tool.run(line.split(u' ')));
        ASSERT_EQ(result.exitCode, 0) << line.toStdString() << ": " << result.stderr.toStdString();
    }
}

QStringList namesOf(const QList<ImageListItem> &images)
{
    QStringList names;
    for (const ImageListItem &image : images)
        names.append(image.reference);
    return names;
}

TEST_F(ResourceUseOverDemoState, DiskUsageAndReclaimingSpaceByName)
{
    DiskArea &disk = model.diskArea();
    await(disk.refreshDiskUsage(ReloadRecording::Silent));
    QStringList keys;
    for (const DiskUsageKind &kind : disk.diskUsage())
        keys.append(kind.key);
    EXPECT_EQ(keys, (QStringList{u"images"_s, u"containers"_s, u"volumes"_s}));

    addUnusedAndAMachine(*model.services().runner, sim, home.path());
    ASSERT_FALSE(HasFatalFailure());
    // The sheet's lists are read for it, not taken from the window's (never reloaded here).
    const std::optional<ReclaimOffer> offer = await(disk.prepareReclaim());
    ASSERT_TRUE(offer);
    const ReclaimPlan &plan = offer->plan;
    EXPECT_EQ(plan.stoppedContainers.size(), 3) << plan.stoppedContainers.join(u' ').toStdString();
    EXPECT_EQ(plan.unusedVolumes, QStringList{u"scratch"_s}); // not the stopped db's, nor the machine's
    EXPECT_EQ(plan.unusedNetworks, QStringList{u"lab"_s});
    EXPECT_EQ(plan.untaggedImages, QStringList{untaggedAlpine});
    // httpd:2.4, which only the machine uses, is not offered.
    EXPECT_EQ(plan.unusedTaggedImages, QStringList{u"docker.io/library/alpine:latest"_s});
    EXPECT_TRUE(namesOf(offer->images).contains(u"docker.io/library/httpd:2.4"_s));

    const qsizetype logBefore = model.console().logEntries().size();
    await(disk.reclaimSpace(ReclaimChoice{true, true, true, true, true}, plan));
    QStringList commands;
    for (qsizetype i = logBefore; i < model.console().logEntries().size(); ++i)
        commands.append(model.console().logEntries()[i].command);
    EXPECT_EQ(commands, (QStringList{u"container volume delete scratch"_s, u"container network delete lab"_s,
                                     u"container image delete "_s + untaggedAlpine +
                                         u" docker.io/library/alpine:latest"_s,
                                     u"container delete "_s + plan.stoppedContainers.join(u' ')}));
    EXPECT_TRUE(watched->refused().isEmpty()) << watched->refused().join(u'\n').toStdString();

    // Exactly what the plan named went; what anything used stays, the machine runs on.
    const std::optional<ReclaimOffer> after = await(disk.prepareReclaim());
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->plan.stoppedContainers.isEmpty());
    EXPECT_EQ(after->plan.unusedVolumes, QStringList{u"pgdata"_s}); // free now, but not in the plan that ran
    const QStringList images = namesOf(model.imageArea().images());
    EXPECT_TRUE(images.contains(u"docker.io/library/httpd:2.4"_s));
    EXPECT_FALSE(images.contains(u"docker.io/library/alpine:latest"_s) || images.contains(untaggedAlpine));
    QStringList networks;
    for (const NetworkListItem &network : model.networkArea().networks())
        networks.append(network.name);
    EXPECT_EQ(networks, (QStringList{u"backend"_s, u"default"_s}));
    EXPECT_EQ(await(model.services().runner->run({u"inspect"_s, u"dev-3fa91c"_s})).exitCode, 0);
    for (const DiskUsageKind &kind : disk.diskUsage()) {
        if (kind.key == u"containers"_s) {
            EXPECT_EQ(kind.reclaimableBytes, 0u); // the figures were read again
        }
    }
}

// The images that go for each choice: untagged ones by default, tagged ones only when ticked.
TEST_F(ResourceUseOverDemoState, ReclaimDeletesOnlyTheImagesOfTheKindsTicked)
{
    struct Case {
        const char *name;
        ReclaimChoice choice;
        QStringList deleted;
    };
    const QList<Case> cases{
        {"default", ReclaimChoice{}, {untaggedAlpine}},
        {"tagged only",
         ReclaimChoice{false, false, true, false, false},
         {u"docker.io/library/alpine:latest"_s}},
        {"untagged and tagged",
         ReclaimChoice{false, true, true, false, false},
         {u"docker.io/library/alpine:latest"_s, untaggedAlpine}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(await(model.services().runner->run({u"sim"_s, u"seed-demo"_s})).exitCode, 0);
        addUnusedAndAMachine(*model.services().runner, sim, home.path());
        ASSERT_FALSE(HasFatalFailure());
        const std::optional<ReclaimOffer> offer = await(model.diskArea().prepareReclaim());
        ASSERT_TRUE(offer);
        await(model.diskArea().reclaimSpace(c.choice, offer->plan));
        QStringList gone = namesOf(offer->images);
        for (const QString &left : namesOf(model.imageArea().images()))
            gone.removeAll(left);
        EXPECT_EQ(gone, c.deleted);
        // Stopped containers only when ticked: none of these cases does.
        EXPECT_EQ(await(model.diskArea().prepareReclaim())->plan.stoppedContainers,
                  offer->plan.stoppedContainers);
    }
}

// A list that cannot be read (here: the machines' stats, the images) offers nothing and deletes
// nothing, and the console says which list and why.
TEST_F(ResourceUseOverDemoState, ReclaimNeedsEveryListReadable)
{
    DiskArea &disk = model.diskArea();
    const std::optional<ReclaimOffer> offer = await(disk.prepareReclaim());
    ASSERT_TRUE(offer);
    ASSERT_FALSE(offer->plan.stoppedContainers.isEmpty());
    const ReclaimChoice everything{true, true, true, true, true};
    const QList<std::pair<const char *, QString>> cases{
        {R"({"stats": {"exit": 1, "stderr": "Error: stats went wrong\n"}})",
         u"container stats --no-stream --format json"_s},
        {R"({"image list": {"stdout": "[{\"configuration\":", "exit": 0}})",
         u"container image list --format json"_s}};
    for (const auto &[faults, failing] : cases) {
        SCOPED_TRACE(faults);
        sim.setVariable("CONTAINER_SIM_FAULTS", QString::fromUtf8(faults));
        EXPECT_FALSE(await(disk.prepareReclaim()));
        EXPECT_EQ(model.console().lastCommand(), failing);
        EXPECT_TRUE(model.console().lastError().endsWith(u"until the lists can be read."_s))
            << model.console().lastError().toStdString();
        const qsizetype logBefore = model.console().logEntries().size();
        await(disk.reclaimSpace(everything, offer->plan));
        EXPECT_FALSE(disk.isReclaiming());
        for (qsizetype i = logBefore; i < model.console().logEntries().size(); ++i)
            EXPECT_FALSE(model.console().logEntries()[i].command.contains(u"delete"_s));
        EXPECT_TRUE(model.console().logEntries()[logBefore].error.endsWith(u"Nothing was deleted."_s));
    }
    sim.setVariable("CONTAINER_SIM_FAULTS", QString());
    EXPECT_EQ(await(disk.prepareReclaim())->plan, offer->plan);

    // A tool without the `network` group (macOS 15) has no networks to offer; the rest stands.
    ASSERT_EQ(await(model.services().runner->run({u"network"_s, u"create"_s, u"lab"_s})).exitCode, 0);
    sim.setVariable("CONTAINER_SIM_MACOS", u"15"_s);
    const std::optional<ReclaimOffer> older = await(disk.prepareReclaim());
    ASSERT_TRUE(older) << model.console().lastError().toStdString();
    EXPECT_EQ(older->plan, offer->plan);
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
