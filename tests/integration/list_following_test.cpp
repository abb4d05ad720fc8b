// The lists follow what is done outside the window (a terminal beside it) against the stand-in
// tool holding the demo state: the tool's data folder watched while the window is shown, the
// live figures naming other running containers, the window becoming active; nothing watched or
// run while it is hidden; and the reloads coalesced.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/HandClock.h"
#include "support/ModelFixture.h"
#include "support/TestSupport.h"
#include "support/WatchedToolRunner.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using moorline::test::await;

namespace {

class ListFollowingOverDemoState : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString();
        sim.setVariable("CONTAINER_SIM_STATS_INTERVAL_MS", u"0"_s);
        await(model.initialLoad());
        ASSERT_TRUE(isRunning(u"cache"_s));
    }
    void TearDown() override
    {
        model.setWindowShown(false);
        model.statsArea().setShown(false);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !model.listFollower().isReloading(); }, 30000));
        QTest::qWait(0);
    }
    bool isRunning(const QString &name)
    {
        for (const ContainerListItem &item : model.containerArea().containers())
            if (item.name == name)
                return isRunningContainer(item);
        return false;
    }
    // A terminal beside the window: the stand-in run directly, in no area of the window.
    void inATerminal(const QStringList &args)
    {
        ContainerCLI terminal{QStringList{test::simToolPath()}};
        ASSERT_EQ(await(terminal.run(args)).exitCode, 0) << args.join(u' ').toStdString();
    }
    qsizetype toolRuns() const { return watched->calls().size(); }

    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    std::shared_ptr<test::WatchedToolRunner> watched = std::make_shared<test::WatchedToolRunner>(
        std::make_shared<ContainerCLI>(QStringList{test::simToolPath()}));
    std::shared_ptr<test::HandClock> clock = std::make_shared<test::HandClock>();
    ContainerViewModel model{ViewModelServices{watched, clock, Endpoints{}, nullptr}};
};

TEST_F(ListFollowingOverDemoState, AContainerStoppedInATerminalLeavesTheListWhileTheWindowIsShown)
{
    model.setWindowShown(true);
    EXPECT_TRUE(model.listFollower().watchedFolders().contains(sim.appRoot()));
    const auto waitedBefore = clock->totalRequested();

    inATerminal({u"stop"_s, u"cache"_s});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !isRunning(u"cache"_s); }, 30000));
    // Within two seconds on the clock: the first reload does not wait, and the one a second
    // burst of the folder's changes may ask for waits a second.
    EXPECT_LE(clock->totalRequested() - waitedBefore, 2000ms);

    inATerminal({u"volume"_s, u"create"_s, u"fresh"_s});
    const auto hasFresh = [this] {
        const QList<VolumeListItem> volumes = model.volumeArea().volumes();
        return std::any_of(volumes.begin(), volumes.end(),
                           [](const VolumeListItem &v) { return v.name == u"fresh"_s; });
    };
    EXPECT_TRUE(QTest::qWaitFor(hasFresh, 30000));
}

TEST_F(ListFollowingOverDemoState, NothingIsWatchedOrRunWhileTheWindowIsHidden)
{
    model.setWindowShown(true);
    model.setWindowShown(false);
    EXPECT_TRUE(model.listFollower().watchedFolders().isEmpty());
    const qsizetype runsBefore = toolRuns();

    inATerminal({u"stop"_s, u"cache"_s});
    model.windowActivated(); // an activation reaching a hidden window asks for nothing either
    QTest::qWait(200);
    EXPECT_EQ(toolRuns(), runsBefore);
    EXPECT_TRUE(isRunning(u"cache"_s));

    // Shown again and activated: the list catches up.
    model.setWindowShown(true);
    model.windowActivated();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !isRunning(u"cache"_s); }, 30000));
}

// With the folder not watched, the live figures still tell: a container missing from them is
// read again, and so is one that started outside the window.
TEST_F(ListFollowingOverDemoState, TheLiveFiguresNamingOtherContainersReloadTheList)
{
    model.listFollower().setDataFolder(QString());
    model.setWindowShown(true);
    model.statsArea().setShown(true);
    clock->duringWait = [this] { clock->advance(1s); };

    inATerminal({u"stop"_s, u"cache"_s});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !isRunning(u"cache"_s); }, 20000));
    inATerminal({u"start"_s, u"cache"_s});
    EXPECT_TRUE(QTest::qWaitFor([this] { return isRunning(u"cache"_s); }, 20000));
}

// A container stopped (or the whole service) takes its figures with it at once, not at the
// next reading.
TEST_F(ListFollowingOverDemoState, FiguresGoWithTheContainerAndWithTheService)
{
    StatsArea &stats = model.statsArea();
    stats.setShown(true);
    clock->duringWait = [this] { clock->advance(1s); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return stats.usage().contains(u"cache"_s); }, 20000));
    stats.setShown(false); // no further reading can take them away

    for (const ContainerListItem &item : model.containerArea().containers())
        if (item.name == u"cache"_s)
            await(model.containerArea().stopContainer(item));
    EXPECT_FALSE(stats.usage().contains(u"cache"_s));
    EXPECT_FALSE(stats.history().contains(u"cache"_s));
    EXPECT_TRUE(stats.usage().contains(u"web"_s));

    await(model.serviceArea().stopService());
    test::settleListReloads(model);
    EXPECT_TRUE(stats.usage().isEmpty());
}

} // namespace

// The reloads one at a time and at most one a second, whatever asks for them meanwhile.
TEST(ListFollower, CoalescesWhatIsAskedForWhileAReloadRuns)
{
    auto clock = std::make_shared<test::HandClock>();
    QList<FollowedLists> reloads;
    ListFollower *follower = nullptr;
    ListFollower made(clock, [&](FollowedLists lists) -> QCoro::Task<> {
        reloads.append(lists);
        if (reloads.size() == 1) { // asked for while the first runs
            follower->request(FollowedList::Images);
            follower->request(FollowedList::Volumes);
            follower->request(FollowedList::Images);
        }
        co_return;
    });
    follower = &made;

    made.request(FollowedList::Containers); // hidden: nothing
    EXPECT_TRUE(reloads.isEmpty());
    made.setShown(true);
    made.request(FollowedList::Containers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !made.isReloading(); }, 5000));
    ASSERT_EQ(reloads.size(), 2);
    EXPECT_EQ(reloads[0], FollowedLists(FollowedList::Containers));
    EXPECT_EQ(reloads[1], FollowedLists(FollowedList::Images) | FollowedList::Volumes);
    // The second started a second after the first (the hand clock stood still meanwhile).
    EXPECT_EQ(clock->totalRequested(), 1000ms);

    // Long after the last one, a reload starts without waiting.
    clock->advance(5s);
    made.request(FollowedList::Networks);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !made.isReloading(); }, 5000));
    EXPECT_EQ(reloads.size(), 3);
    EXPECT_EQ(clock->totalRequested(), 1000ms);
}

TEST(ListFollower, FolderChangesNameTheirLists)
{
    struct Case {
        const char *folder;
        FollowedLists lists;
    };
    const Case cases[] = {
        {"containers", FollowedList::Containers},
        {"volumes", FollowedList::Volumes},
        {"networks", FollowedList::Networks},
        {"content", FollowedList::Images},
        {"", FollowedLists(FollowedList::Containers) | FollowedList::Images},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listsChangedWithFolder(QString::fromUtf8(c.folder)), c.lists) << c.folder;
}
