// The tray application: the status menu, bringing the window forward, the launch.
#include "support/ModelFixture.h"
#include "support/WatchedToolRunner.h"
#include "support/WidgetTestSupport.h"
#include "ui/build/BuildForm.h"
#include "ui/images/ImagesView.h"
#include "ui/images/SearchView.h"
#include "ui/window/AppDelegate.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

class AppDelegateTest : public ::testing::Test {
  protected:
    void TearDown() override
    {
        // The windows' first loads and the launch's service start finish before the test ends.
        EXPECT_TRUE(test::waitUntilQuiet([&] {
            for (MainWindow *window : delegate.windows())
                if (window->model()->toolActivity().activeRuns() > 0 || window->model()->isLoading())
                    return false;
            return true;
        }));
    }
    test::TempHome home;
    std::shared_ptr<test::RecordingToolRunner> tool = std::make_shared<test::RecordingToolRunner>();
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    // Delays shortened a hundredfold.
    AppDelegate delegate{ViewModelServices{tool, clock, Endpoints{}, nullptr}, 0.01};
};

TEST_F(AppDelegateTest, StatusMenuInOrderAndTheServiceStartedOnceAtLaunch)
{
    delegate.launch(true);
    QStringList titles;
    for (QAction *action : delegate.statusMenu()->actions())
        titles.append(action->isSeparator() ? u"-"_s : action->text() + u' ' + action->shortcut().toString());
    EXPECT_EQ(titles, (QStringList{u"Open Moorline Ctrl+O"_s, u"Registries… "_s, u"Recent Builds "_s, u"-"_s,
                                   u"Start Container System Ctrl+S"_s, u"Stop Container System Ctrl+T"_s,
                                   u"-"_s, u"Quit Ctrl+Q"_s}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tool->calls().isEmpty(); }, 5000));
    EXPECT_EQ(tool->calls(), QStringList{u"system start --enable-kernel-install"_s});
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_TRUE(delegate.windows().isEmpty()); // the tray is the way in
}

TEST_F(AppDelegateTest, RegistriesFromTheMenuShowsTheWindowWithTheSheetOverImageSearch)
{
    delegate.launch(true);
    for (QAction *action : delegate.statusMenu()->actions())
        if (action->objectName() == u"registries"_s)
            action->trigger();
    ASSERT_EQ(delegate.windows().size(), 1);
    ContentView *content = delegate.mainWindow()->content();
    auto *search = content->page<SearchView>();
    ASSERT_NE(search, nullptr);
    ASSERT_NE(search->registriesSheet(), nullptr);
    EXPECT_TRUE(search->registriesSheet()->isVisible());
    EXPECT_EQ(content->tabs()->currentIndex(), content->pageIndex<SearchView>());
    search->registriesSheet()->reject();
}

// Read from the history's file before any window exists, newest first; choosing one opens the
// window's Build… sheet with that build's settings.
TEST_F(AppDelegateTest, RecentBuildsOpenTheBuildSheetWithTheirSettings)
{
    const QString folder = home.path() + u"/web"_s;
    QDir().mkpath(folder);
    QFile dockerfile(folder + u"/Dockerfile"_s);
    ASSERT_TRUE(dockerfile.open(QIODevice::WriteOnly));
    dockerfile.write("ARG VERSION=1\nFROM alpine:3.20 AS base\nFROM base AS final\nRUN true\n");
    dockerfile.close();
    BuildRequest request;
    request.contextFolder = folder;
    request.tags = {u"web:2"_s, u"registry.example.com/web:2"_s};
    request.buildArguments = {u"VERSION=2"_s, u"EXTRA=x"_s};
    request.target = u"base"_s;
    request.platforms = {u"linux/arm64"_s, u"linux/amd64"_s};
    request.noCache = true;
    request.labels = {u"team=web"_s};
    request.secrets = {{u"token"_s, QString(), QString()}};
    request.builderCpus = 4;
    request.builderMemory = u"4G"_s;
    {
        BuildHistory history(BuildHistory::defaultPath(), nullptr);
        for (int i = 0; i < AppDelegate::recentBuildCount + 2; ++i) {
            BuildRequest older;
            older.contextFolder = folder;
            older.tags = {u"old%1"_s.arg(i)};
            history.add(
                {QString(), older, QDateTime::currentDateTimeUtc(), 10, BuildOutcome::Failed, {}, false});
        }
        history.add(
            {QString(), request, QDateTime::currentDateTimeUtc(), 10, BuildOutcome::Succeeded, {}, false});
    }
    delegate.launch(true);
    QMenu *recent = delegate.recentBuildsMenu();
    ASSERT_NE(recent, nullptr);
    Q_EMIT recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), AppDelegate::recentBuildCount);
    EXPECT_EQ(recent->actions().first()->text(), u"web:2, registry.example.com/web:2 (web)"_s);
    EXPECT_TRUE(delegate.windows().isEmpty()) << "showing the menu opens no window";

    recent->actions().first()->trigger();
    ASSERT_EQ(delegate.windows().size(), 1);
    ContentView *content = delegate.mainWindow()->content();
    auto *images = content->page<ImagesView>();
    ASSERT_TRUE(images && images->buildSheet());
    EXPECT_EQ(content->tabs()->currentIndex(), content->pageIndex<ImagesView>());
    EXPECT_FALSE(images->buildSheet()->showsSteps());
    BuildRequest expected = request;
    expected.secrets = {{u"token"_s, u"token"_s, QString()}}; // read again from the variable of its name
    EXPECT_EQ(images->buildSheet()->form()->request(), expected);
    EXPECT_EQ(images->buildSheet()->discardConfirmation(), nullptr);
    images->buildSheet()->reject(); // as filled, it closes without a question
    EXPECT_EQ(images->buildSheet()->discardConfirmation(), nullptr);
}

TEST_F(AppDelegateTest, WithoutATrayTheWindowOpensAtLaunchAndClosingItQuits)
{
    delegate.launch(false);
    ASSERT_EQ(delegate.windows().size(), 1);
    EXPECT_TRUE(delegate.mainWindow()->isVisible());
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

// Starting the tool's process would hold back the window's first paint.
TEST_F(AppDelegateTest, WithoutATrayTheServiceStartsOnceTheWindowHasDrawnItself)
{
    const QString start = u"system start --enable-kernel-install"_s;
    // Its delays stretched a thousandfold: the latest moment for the start never comes here.
    AppDelegate unhurried{ViewModelServices{tool, clock, Endpoints{}, nullptr}, 1000.0};
    unhurried.launch(false);
    EXPECT_TRUE(tool->calls().isEmpty());
    QSignalSpy painted(unhurried.mainWindow(), &MainWindow::firstPainted);
    ASSERT_TRUE(painted.wait(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tool->calls().contains(start); }, 5000));
    EXPECT_EQ(tool->calls().count(start), 1);
    unhurried.mainWindow()->close();
    EXPECT_TRUE(test::waitUntilQuiet([&] {
        return unhurried.mainWindow()->model()->toolActivity().activeRuns() == 0 &&
               !unhurried.mainWindow()->model()->isLoading();
    }));
}

TEST_F(AppDelegateTest, AWindowThatNeverDrawsStillStartsTheService)
{
    delegate.launch(false);
    delegate.mainWindow()->hide();
    const QString start = u"system start --enable-kernel-install"_s;
    EXPECT_TRUE(QTest::qWaitFor([&] { return tool->calls().contains(start); }, 5000));
    EXPECT_EQ(tool->calls().count(start), 1);
}

TEST_F(AppDelegateTest, OpenTwiceWithinTheDelayShowsOneWindowSizedAndTitled)
{
    delegate.launch(true);
    delegate.openWindow();
    delegate.openWindow();
    EXPECT_TRUE(delegate.windows().isEmpty()); // not before the delay
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.mainWindow() != nullptr; }, 5000));
    QTest::qWait(20);
    ASSERT_EQ(delegate.windows().size(), 1);
    MainWindow *window = delegate.mainWindow();
    EXPECT_EQ(window->windowTitle(), u"Moorline"_s);
    EXPECT_TRUE(window->isVisible());
    // Opened at the width every column needs; the content fits in far less.
    EXPECT_EQ(window->width(), 1180);
    EXPECT_EQ(window->height(), 780);

    // Closed and asked for again: the same window comes back, no second one.
    window->close();
    EXPECT_FALSE(window->isVisible());
    delegate.openWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
    EXPECT_EQ(delegate.windows().size(), 1);
}

// The launch's start is logged, so the log tells how the service came up; it does not touch the
// console panel. (The menu's start with a window is the window's own: stop_system_test.)
TEST_F(AppDelegateTest, TheLaunchsStartIsLogged)
{
    const QString start = u"system start --enable-kernel-install"_s;
    const auto startsLogged = [](MainWindow *window) {
        int count = 0;
        for (const LogEntry &entry : window->model()->console().logEntries())
            count += entry.command == u"container system start"_s;
        return count;
    };
    delegate.launch(false);
    ContainerViewModel *model = delegate.mainWindow()->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startsLogged(delegate.mainWindow()) == 1; }, 5000));
    EXPECT_EQ(tool->calls().count(start), 1);
    EXPECT_TRUE(model->console().lastCommand().isEmpty() ||
                !model->console().lastCommand().contains(u"system start"_s));

    // In the tray there is no window yet at launch: the first window made logs it.
    AppDelegate inTray{ViewModelServices{tool, clock, Endpoints{}, nullptr}, 0.01};
    inTray.launch(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool->calls().count(start) == 2; }, 5000));
    inTray.openWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inTray.mainWindow() != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return startsLogged(inTray.mainWindow()) == 1; }, 5000));
    EXPECT_TRUE(test::waitUntilQuiet([&] {
        return inTray.mainWindow()->model()->toolActivity().activeRuns() == 0 &&
               !inTray.mainWindow()->model()->isLoading();
    }));
}

// Against the stand-in without a kernel: a plain `system start` would ask on its terminal
// whether to install one and fail on the closed input. Both ways the delegate starts the
// service answer up front, so the tool installs its kernel.
TEST(AppDelegateOverStandIn, LaunchAndMenuStartInstallTheToolsKernel)
{
    const QList<std::pair<const char *, std::function<void(AppDelegate &)>>> ways = {
        {"at launch", [](AppDelegate &delegate) { delegate.launch(true); }},
        {"from the menu", [](AppDelegate &delegate) { delegate.startSystem(); }},
    };
    for (const auto &[what, start] : ways) {
        SCOPED_TRACE(what);
        test::TempHome home;
        test::SimEnvironment sim{home};
        auto tool = std::make_shared<test::WatchedToolRunner>(
            std::make_shared<ContainerCLI>(QStringList{test::simToolPath()}));
        AppDelegate delegate{
            ViewModelServices{tool, std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr}, 0.01};
        start(delegate);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tool->calls().isEmpty(); }, 10000));
        EXPECT_EQ(tool->commandLines(), QStringList{u"system start --enable-kernel-install"_s});
        EXPECT_EQ(tool->calls().first().exitCode, 0);
        EXPECT_TRUE(QFileInfo(sim.appRoot() + u"/kernels/default.kernel-arm64"_s).isFile());
    }
}

} // namespace
