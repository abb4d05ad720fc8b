// "Stop Container System" from the window and from the tray's menu, over the stand-in tool
// holding its demo state: it asks first, naming the running containers, and the next start
// starts again the ones the user left ticked, whichever way the system is started.
#include "support/ContentFixture.h"
#include "support/WatchedToolRunner.h"
#include "support/WidgetTestSupport.h"
#include "ui/system/StopSystemSheet.h"
#include "ui/window/AppDelegate.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

// The demo's running containers, as the tool lists them.
const QStringList demoRunning{u"cache"_s, u"php-site"_s, u"static"_s, u"web"_s};

// Asks the tool itself, so the answer does not depend on what a window's lists have last read.
// Only rows whose state is exactly "running" count, and output that does not parse gives an empty
// list.
QStringList runningNow(ToolRunner &tool)
{
    const CLIResult listed = await(tool.run({u"list"_s, u"--all"_s, u"--format"_s, u"json"_s}));
    QStringList names;
    // value_or hands back a list by value, which the loop keeps alive until it ends, although the
    // parse result it came from is gone by then.
    for (const JSONObject &object :
         parseJSONObjectArray(listed.stdout.toUtf8()).value_or(QList<JSONObject>()))
        if (const ContainerListItem item = containerListItem(object); item.state == u"running"_s)
            names.append(item.id);
    // Sorted so that it can be compared with demoRunning, which is written in alphabetical order,
    // whatever order the tool lists in.
    names.sort();
    return names;
}

// Each row of the sheet's list: the container, then its image.
QStringList sheetRows(const StopSystemSheet &sheet)
{
    QStringList rows;
    for (int i = 0; i < sheet.itemList()->topLevelItemCount(); ++i)
        rows.append(sheet.itemList()->topLevelItem(i)->text(0) + u' ' +
                    sheet.itemList()->topLevelItem(i)->text(1));
    return rows;
}

// The command lines as the console recorded them, oldest or newest as it keeps them. They carry
// the program's name, "container system stop", while the watched runner's commandLines() hold the
// arguments alone, "system stop".
QStringList loggedCommands(const CommandConsole &console)
{
    QStringList commands;
    for (const LogEntry &entry : console.logEntries())
        commands.append(entry.command);
    return commands;
}

// Each test begins with the four demo containers confirmed as running by the tool, so an empty or
// shorter list later on is the work of the test's own steps.
class StopFromTheWindow : public test::ContentOverDemoState {
  protected:
    void SetUp() override
    {
        // A failed ASSERT in the base class returns from that function only, so the failure is
        // looked up here before runner is used.
        ContentOverDemoState::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(runningNow(*runner), demoRunning);
    }
    // Clicks the header's button and waits for the sheet, which need not be there when the click
    // returns. An ASSERT cannot be used in a function that returns a value, so a timeout gives
    // null and the callers check for it before going on.
    StopSystemSheet *askToStop()
    {
        view.findChild<QPushButton *>(u"stopService"_s)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.stopSystemSheet() != nullptr; }, 30000));
        return view.stopSystemSheet();
    }
};

TEST_F(StopFromTheWindow, AsksNamingTheRunningContainersAndCancelStopsNothing)
{
    StopSystemSheet *sheet = askToStop();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel *>(u"question"_s)->text(), u"Stop the container system?"_s);
    EXPECT_EQ(sheetRows(*sheet), (QStringList{u"cache docker.io/library/redis:7"_s,
                                              u"php-site docker.io/library/php:8.3-apache"_s,
                                              u"static docker.io/nginxinc/nginx-unprivileged:latest"_s,
                                              u"web docker.io/library/nginx:latest"_s}));
    // Checked for null before its state is read on the next line.
    ASSERT_NE(sheet->startAgainBox(), nullptr);
    EXPECT_TRUE(sheet->startAgainBox()->isChecked());
    EXPECT_EQ(sheet->confirmButton()->text(), u"Stop"_s);

    QTest::keyClick(sheet, Qt::Key_Return); // Cancel is the default
    // Waiting for quiet first gives a stop begun by mistake the time to show; the checks that
    // nothing was stopped would otherwise pass too early.
    ASSERT_TRUE(quiet());
    EXPECT_EQ(view.stopSystemSheet(), nullptr);
    EXPECT_TRUE(model.serviceArea().isServiceRunning());
    EXPECT_EQ(runningNow(*runner), demoRunning);
    EXPECT_FALSE(loggedCommands(model.console()).contains(u"container system stop"_s));
}

// Both cases run on the same window one after the other, so the second also shows that nothing
// remembered by the first comes back. The unticked case expects the service to run with no
// container started.
TEST_F(StopFromTheWindow, TheNextStartStartsAgainWhatTheStopLeftTicked)
{
    const struct {
        bool ticked;
        QStringList runningAfterStart;
    } cases[] = {{true, demoRunning}, {false, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ticked ? "ticked" : "not ticked");
        // Fails here, and not at the sheet's contents, if the previous pass did not bring all four
        // containers back.
        ASSERT_EQ(runningNow(*runner), demoRunning);
        StopSystemSheet *sheet = askToStop();
        ASSERT_NE(sheet, nullptr);
        sheet->startAgainBox()->setChecked(c.ticked);
        sheet->confirmButton()->click();
        // The service shown as stopped may come before the lists have been read again, so the test
        // waits for quiet as well before asking the tool.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.serviceArea().isServiceRunning(); }, 30000));
        ASSERT_TRUE(quiet());
        EXPECT_TRUE(runningNow(*runner).isEmpty());

        // Leaves only the start's own commands in the log. Without it the "container start web" of
        // the ticked pass would still be there in the second one, where no such entry is allowed.
        model.console().clearLogs();
        view.findChild<QPushButton *>(u"startService"_s)->click();
        // The containers can only be started once the service runs, so this wait alone is too
        // early for the checks below; the two that follow let those starts and the list reloads
        // end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.serviceArea().isServiceRunning(); }, 30000));
        ASSERT_TRUE(quiet());
        test::settleListReloads(model);
        EXPECT_EQ(runningNow(*runner), c.runningAfterStart);
        const QStringList logged = loggedCommands(model.console());
        for (const QString &name : demoRunning)
            EXPECT_EQ(logged.contains(u"container start "_s + name), c.ticked) << name.toStdString();
        // Started once: the next start starts nothing more.
        EXPECT_TRUE(model.settings().containersToStartAgain().isEmpty());

        // Back to the demo's running containers for the next case.
        for (const QString &name : demoRunning)
            await(runner->run({u"start"_s, name}));
    }
}

// The menu's stop asks too (a sheet of its own: there is no window), and the menu's next start,
// or the next launch's own start, starts the containers again; the launch logs its runs.
TEST(StopFromTheMenu, AsksFirstAndTheNextStartStartsTheContainersAgain)
{
    // The two ways to start, held as functions so that the same stop and the same checks serve
    // both.
    const QList<std::pair<const char *, std::function<void(AppDelegate &)>>> starts = {
        {"the menu's start", [](AppDelegate &delegate) { delegate.startSystem(); }},
        {"the next launch", [](AppDelegate &delegate) { delegate.launch(false); }},
    };
    for (const auto &[what, start] : starts) {
        SCOPED_TRACE(what);
        // A new home and a new demo state for each way, so the containers remembered in one pass
        // cannot be what the next one starts.
        test::TempHome home;
        test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
        ASSERT_TRUE(sim.isReady());
        // One runner shared by both delegates below, so commandLines() covers the stop and the
        // start that follows it.
        auto tool = std::make_shared<test::WatchedToolRunner>(
            std::make_shared<ContainerCLI>(QStringList{test::simToolPath()}));
        {
            // This delegate is destroyed at the end of the block, before the second one is made.
            // Which containers to start again must therefore outlive the object that stopped them,
            // as it would between two launches.
            AppDelegate stopping{
                ViewModelServices{tool, std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr}, 0.01};
            stopping.stopSystem();
            ASSERT_TRUE(QTest::qWaitFor([&] { return stopping.stopSystemSheet() != nullptr; }, 10000));
            EXPECT_EQ(sheetRows(*stopping.stopSystemSheet()).size(), demoRunning.size());
            // Turning the question down must run no stop; the second stopSystem() then has to ask
            // again from the beginning.
            stopping.stopSystemSheet()->reject();
            EXPECT_FALSE(tool->commandLines().contains(u"system stop"_s));

            // Made before the click, and wait() counts only a signal that arrives while it waits,
            // so the stop has to end after the click returns.
            QSignalSpy finished(&stopping, &AppDelegate::systemCommandFinished);
            stopping.stopSystem();
            ASSERT_TRUE(QTest::qWaitFor([&] { return stopping.stopSystemSheet() != nullptr; }, 10000));
            stopping.stopSystemSheet()->confirmButton()->click();
            ASSERT_TRUE(finished.wait(10000));
            EXPECT_TRUE(runningNow(*tool).isEmpty());
        }

        AppDelegate delegate{
            ViewModelServices{tool, std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr}, 0.01};
        start(delegate);
        // Seeing the command for "web" shows that the starts are under way, not that all four are
        // done, hence the wait for quiet before the tool is asked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tool->commandLines().count(u"start web"_s) == 1; }, 30000));
        // Goes through the windows the delegate has at that moment; with none the condition holds
        // at once.
        EXPECT_TRUE(test::waitUntilQuiet([&] {
            for (MainWindow *window : delegate.windows())
                if (window->model()->toolActivity().activeRuns() > 0 || window->model()->isLoading())
                    return false;
            return true;
        }));
        EXPECT_EQ(runningNow(*tool), demoRunning);
        // A start from the menu may leave no window and so no console to look at; the log is
        // checked only where there is one.
        if (MainWindow *window = delegate.mainWindow()) {
            const QStringList logged = loggedCommands(window->model()->console());
            EXPECT_EQ(logged.count(u"container system start"_s), 1);
            EXPECT_TRUE(logged.contains(u"container start web"_s));
            test::settleListReloads(*window->model());
        }
    }
}

// With a window, the menu's Start and Stop are the window's own buttons: the same question, the
// runs recorded in the window's console, the lists reloaded and the header's buttons updated;
// the menu offers only the one that fits the service's state.
TEST(ServiceFromTheMenu, StartAndStopAreTheWindowsOwnAndFollowTheServicesState)
{
    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    ASSERT_TRUE(sim.isReady());
    auto tool = std::make_shared<test::WatchedToolRunner>(
        std::make_shared<ContainerCLI>(QStringList{test::simToolPath()}));
    AppDelegate delegate{ViewModelServices{tool, std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr}, 0.01};
    delegate.launch(false);
    MainWindow *window = delegate.mainWindow();
    ContainerViewModel *model = window->model();
    // The first load runs in the event loop, after launch() has returned, so a spy connected here
    // still sees it end.
    QSignalSpy loaded(window->content(), &ContentView::firstLoadFinished);
    ASSERT_TRUE(loaded.wait(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->serviceArea().isServiceRunning(); }, 10000));
    // Finds the entry by its visible text. An entry that is missing counts as not offered, just
    // like a disabled one.
    const auto offered = [&delegate](const QString &text) {
        for (QAction *action : delegate.statusMenu()->actions())
            if (action->text() == text)
                return action->isEnabled();
        return false;
    };
    // Sends the signal Qt emits just before a menu is shown, so the menu's update on opening runs
    // without a popup on the screen.
    const auto menuOpens = [&delegate] { Q_EMIT delegate.statusMenu()->aboutToShow(); };
    auto *headerStart = window->findChild<QPushButton *>(u"startService"_s);
    menuOpens();
    EXPECT_TRUE(offered(u"Stop Container System"_s));
    EXPECT_FALSE(offered(u"Start Container System"_s));

    // Used for both the stop and the start: each wait() needs a new signal, so the one from the
    // stop cannot satisfy the wait after startSystem().
    QSignalSpy finished(&delegate, &AppDelegate::systemCommandFinished);
    delegate.stopSystem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.stopSystemSheet() != nullptr; }, 10000));
    EXPECT_EQ(delegate.stopSystemSheet()->parentWidget()->window(), window); // the window's question
    delegate.stopSystemSheet()->confirmButton()->click();
    ASSERT_TRUE(finished.wait(20000));
    test::settleListReloads(*model);
    EXPECT_FALSE(model->serviceArea().isServiceRunning());
    EXPECT_TRUE(model->containerArea().listStatus().isOutOfDate());
    EXPECT_TRUE(headerStart->isEnabled());
    EXPECT_TRUE(loggedCommands(model->console()).contains(u"container system stop"_s));
    // No menuOpens() since the stop: while the window is visible the entries follow the service
    // without the menu being opened.
    EXPECT_TRUE(offered(u"Start Container System"_s));
    EXPECT_FALSE(offered(u"Stop Container System"_s));

    delegate.startSystem();
    ASSERT_TRUE(finished.wait(20000));
    test::settleListReloads(*model);
    EXPECT_TRUE(model->serviceArea().isServiceRunning());
    EXPECT_FALSE(model->containerArea().listStatus().isOutOfDate());
    EXPECT_FALSE(headerStart->isEnabled());
    EXPECT_TRUE(offered(u"Stop Container System"_s));
    EXPECT_EQ(runningNow(*tool), demoRunning); // the stop's ticked box started them again

    // Stopped in a terminal behind the hidden window (which follows nothing then): the menu asks
    // the service as it opens.
    window->hide();
    // Finished before the menu opens, so the service is already stopped when the menu asks about
    // it.
    await(tool->run({u"system"_s, u"stop"_s}));
    menuOpens();
    // The answer comes later than the signal, so the entry is polled and not checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return offered(u"Start Container System"_s); }, 10000));
    // Lets the question and the reloads it sets off end before the delegate and the demo state are
    // destroyed.
    EXPECT_TRUE(test::waitUntilQuiet([&] { return model->toolActivity().activeRuns() == 0; }));
    test::settleListReloads(*model);
}

} // namespace
