// The main window has its lists follow the tool while it can be seen: against the stand-in
// tool holding the demo state, a container stopped in a terminal leaves the list while the window
// is shown, nothing is watched while it is hidden, and coming back to the window reads the lists.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/TestSupport.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

class WindowFollowingTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString();
        window = std::make_unique<MainWindow>(ViewModelServices{runner, clock, Endpoints{}, nullptr});
        QSignalSpy loaded(window->content(), &ContentView::firstLoadFinished);
        window->show();
        ASSERT_TRUE(loaded.wait(30000));
        ASSERT_TRUE(isRunning(u"cache"_s));
    }
    void TearDown() override
    {
        window->hide();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !follower().isReloading(); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->model()->toolActivity().activeRuns() == 0; }, 10000));
        window.reset();
    }
    ListFollower &follower() { return window->model()->listFollower(); }
    bool isRunning(const QString &name)
    {
        for (const ContainerListItem &item : window->model()->containerArea().containers())
            if (item.name == name)
                return isRunningContainer(item);
        return false;
    }
    void inATerminal(const QStringList &args)
    {
        ContainerCLI terminal{QStringList{test::simToolPath()}};
        ASSERT_EQ(await(terminal.run(args)).exitCode, 0);
    }

    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::unique_ptr<MainWindow> window;
};

TEST_F(WindowFollowingTest, AShownWindowWatchesTheToolAndAHiddenOneDoesNot)
{
    EXPECT_TRUE(follower().isShown());
    inATerminal({u"stop"_s, u"cache"_s});
    EXPECT_TRUE(QTest::qWaitFor([this] { return !isRunning(u"cache"_s); }, 10000));

    window->hide();
    EXPECT_FALSE(follower().isShown());
    EXPECT_TRUE(follower().watchedFolders().isEmpty());
    window->show();
    EXPECT_TRUE(follower().isShown());
    window->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !follower().isShown(); }, 5000));
}

TEST_F(WindowFollowingTest, ComingBackToTheWindowReadsTheLists)
{
    // Only the activation can tell: no folder watched, no live figures read (another tab).
    follower().setDataFolder(QString());
    window->content()->tabs()->setCurrentIndex(1);
    ASSERT_FALSE(window->model()->statsArea().isSampling());
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));

    inATerminal({u"stop"_s, u"cache"_s});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !isRunning(u"cache"_s); }, 10000));
}

} // namespace
