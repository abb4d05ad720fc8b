// The logs window and the shell action of the Containers tab, against the stand-in tool
// holding the demo state; the terminal through recording platform actions.
#include "cli/ContainerCLI.h"
#include "state/containers/ContainerLogFeed.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "ui/containers/ContainerLogsWindow.h"
#include "ui/containers/ContainersView.h"
#include "ui/widgets/ResourceTable.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

// The processes whose parent is this test process, from the process table.
QList<int> childProcesses()
{
    QList<int> children;
    const QString self = QString::number(getpid());
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the command may hold spaces, so read after its ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            children.append(pid);
    }
    return children;
}

// The watch looks at the container every 20 ms instead of every 2 s (the clock waits a
// hundredth of each wait); the tool looks for appended lines every 10 ms.
class ContainerLogsWindowTest : public test::ModelOverDemoState {
  protected:
    ContainerLogsWindowTest() : ModelOverDemoState(std::make_shared<ScaledClock>(0.01))
    {
        sim.setVariable("CONTAINER_SIM_FOLLOW_POLL_MS", u"10"_s);
    }
    void TearDown() override
    {
        // Closed windows end their runs and watches; let them finish before the state goes.
        qDeleteAll(view.findChildren<ContainerLogsWindow *>());
        EXPECT_TRUE(QTest::qWaitFor([] { return childProcesses().isEmpty(); }, 10000));
        QTest::qWait(100);
    }

    void tool(const QStringList &args)
    {
        ASSERT_EQ(await(runner->run(args)).exitCode, 0) << args.join(u' ').toStdString();
    }
    QPushButton *button(const QString &name) { return view.findChild<QPushButton *>(name); }

    // Opens the logs window of a container from its button and waits for the follow.
    ContainerLogsWindow *openLogs(const QString &id)
    {
        view.table()->selectId(id);
        button(u"logs"_s)->click();
        ContainerLogsWindow *window = view.logsWindow(id);
        // Until the tail is in the feed and on screen.
        const auto shown = [window] {
            return window->feed()->phase() == ContainerLogFeed::Phase::Following &&
                   window->textView()->document()->blockCount() == window->feed()->lines().size();
        };
        if (window && !QTest::qWaitFor(shown, 10000))
            return nullptr;
        return window;
    }
    static QStringList shownLines(const ContainerLogsWindow *window)
    {
        QStringList lines;
        const LogLines &kept = window->feed()->lines();
        for (qsizetype i = 0; i < kept.size(); ++i)
            lines.append(kept.at(i));
        return lines;
    }
    static QStringList notices(const ContainerLogsWindow *window)
    {
        QStringList found;
        for (const QString &line : shownLines(window)) {
            if (ContainerLogFeed::isNotice(line))
                found.append(line.mid(ContainerLogFeed::noticePrefix.size()));
        }
        return found;
    }

    ContainersView view{&model, [](const QUrl &) {}};
};

TEST_F(ContainerLogsWindowTest, TheTailThenTheFollowedLinesArriveInOrder)
{
    tool({u"sim"_s, u"log"_s, u"web"_s, u"tail one"_s, u""_s, u"tail two"_s});
    ContainerLogsWindow *window = openLogs(u"web"_s);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isWindow());
    // The tail drops empty lines, like the tool's -n.
    EXPECT_EQ(shownLines(window).mid(shownLines(window).size() - 2),
              (QStringList{u"tail one"_s, u"tail two"_s}));

    tool({u"sim"_s, u"log"_s, u"web"_s, u"followed one"_s});
    tool({u"sim"_s, u"log"_s, u"web"_s, u"followed ü two"_s, u"-n not an option"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownLines(window).contains(u"-n not an option"_s); }, 10000));
    const QStringList lines = shownLines(window);
    EXPECT_EQ(lines.mid(lines.size() - 5), (QStringList{u"tail one"_s, u"tail two"_s, u"followed one"_s,
                                                        u"followed ü two"_s, u"-n not an option"_s}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window->textView()->toPlainText().endsWith(
                u"tail two\nfollowed one\nfollowed ü two\n-n not an option"_s);
        },
        10000));

    // One window per container: the action again raises the same one.
    button(u"logs"_s)->click();
    EXPECT_EQ(view.logsWindow(u"web"_s), window);
    EXPECT_EQ(view.findChildren<ContainerLogsWindow *>().size(), 1);
}

TEST_F(ContainerLogsWindowTest, ClosingTheWindowLeavesNoChildProcess)
{
    ContainerLogsWindow *window = openLogs(u"web"_s);
    ASSERT_TRUE(window);
    EXPECT_FALSE(childProcesses().isEmpty()); // the follow
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.logsWindow(u"web"_s) == nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return childProcesses().isEmpty(); }, 10000));
    // Nothing starts again afterwards (the state watch ended with the window).
    QTest::qWait(200);
    EXPECT_TRUE(childProcesses().isEmpty());
    // The ended run is in the command log like every run.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<LogEntry> entries = model.console().logEntries();
            return !entries.isEmpty() && entries.last().command == u"container logs -f -n 1000 web"_s;
        },
        5000));
}

TEST_F(ContainerLogsWindowTest, SearchFindsMatchesAcrossAppendedLines)
{
    tool({u"sim"_s, u"log"_s, u"web"_s, u"a Needle in the tail"_s});
    ContainerLogsWindow *window = openLogs(u"web"_s);
    ASSERT_TRUE(window);
    QLineEdit *search = window->searchField();
    search->setText(u"needle"_s);
    EXPECT_EQ(window->matchCount(), 1);
    EXPECT_EQ(window->currentMatch(), 1);

    tool({u"sim"_s, u"log"_s, u"web"_s, u"needle needle"_s, u"no match here"_s, u"last NEEDLE"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->matchCount() == 4; }, 10000));
    EXPECT_EQ(window->matchLabel()->text(), u"1 of 4"_s);

    // Return goes forward, Shift+Return back, both wrapping around.
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(search, Qt::Key_Return, modifiers);
        return window->currentMatch();
    };
    EXPECT_EQ(press(Qt::NoModifier), 2);
    EXPECT_EQ(press(Qt::NoModifier), 3);
    EXPECT_EQ(window->textView()->textCursor().selectedText(), u"needle"_s);
    EXPECT_EQ(window->textView()->textCursor().block().text(), u"needle needle"_s);
    EXPECT_EQ(press(Qt::NoModifier), 4);
    EXPECT_EQ(window->textView()->textCursor().selectedText(), u"NEEDLE"_s);
    EXPECT_EQ(press(Qt::NoModifier), 1);
    EXPECT_EQ(press(Qt::ShiftModifier), 4);
    EXPECT_EQ(window->matchLabel()->text(), u"4 of 4"_s);

    search->setText(u"nothing like it"_s);
    EXPECT_EQ(window->matchCount(), 0);
    EXPECT_EQ(window->matchLabel()->text(), u"No matches"_s);
}

TEST_F(ContainerLogsWindowTest, ARestartIsNoticedAndTheNewRunFollowed)
{
    ContainerLogsWindow *window = openLogs(u"web"_s);
    ASSERT_TRUE(window);
    tool({u"stop"_s, u"web"_s});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notices(window).contains(u"The container stopped."_s); }, 10000));
    tool({u"start"_s, u"web"_s});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return notices(window).contains(u"The container restarted; following the new run."_s); },
        10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->feed()->phase() == ContainerLogFeed::Phase::Following; },
                                10000));
    tool({u"sim"_s, u"log"_s, u"web"_s, u"from the new run"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownLines(window).contains(u"from the new run"_s); }, 10000));
    // The new run's first lines come after the notice.
    const QStringList lines = shownLines(window);
    const qsizetype notice =
        lines.indexOf(ContainerLogFeed::noticePrefix + u"The container restarted; following the new run."_s);
    EXPECT_LT(notice, lines.indexOf(u"from the new run"_s));
    EXPECT_LT(notice,
              lines.lastIndexOf(u"/docker-entrypoint.sh: Configuration complete; ready for start up"_s));
}

TEST_F(ContainerLogsWindowTest, AStoppedContainerIsShownStoppedNotFollowed)
{
    const auto status = [](ContainerLogsWindow *window) {
        return window->findChild<QLabel *>(u"status"_s)->text();
    };
    view.table()->selectId(u"db"_s); // stopped in the demo
    button(u"logs"_s)->click();
    ContainerLogsWindow *window = view.logsWindow(u"db"_s);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(window).startsWith(u"Stopped"_s); }, 10000))
        << status(window).toStdString();
    tool({u"start"_s, u"db"_s});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->feed()->containerState() == ContainerLogFeed::ContainerState::Running; },
        10000));
    EXPECT_FALSE(status(window).startsWith(u"Stopped"_s)) << status(window).toStdString();
}

TEST_F(ContainerLogsWindowTest, OpensCentredOverTheMainWindowAndEscapeOrCtrlWClosesIt)
{
    view.setGeometry(120, 90, 1180, 780);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_W}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        QPointer<ContainerLogsWindow> window = openLogs(u"web"_s);
        ASSERT_TRUE(window);
        EXPECT_LE((window->frameGeometry().center() - view.frameGeometry().center()).manhattanLength(), 2);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
        // Closed, it deletes itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window; }, 5000));
    }
}

TEST_F(ContainerLogsWindowTest, AMissingContainerGivesItsOneLineError)
{
    ContainerLogsWindow window(runner, clock, &model.console(), platform.get(), u"ghost"_s, u"ghost"_s);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.feed()->phase() == ContainerLogFeed::Phase::Failed; }, 10000));
    EXPECT_EQ(
        shownLines(&window),
        QStringList{
            ContainerLogFeed::noticePrefix +
            u"failed to get logs for container ghost (cause: \"internalError: \"failed to open container logs: notFound: \"container with ID ghost not found\"\"\")"_s});
    ASSERT_FALSE(model.console().logEntries().isEmpty());
    const LogEntry last = model.console().logEntries().last();
    EXPECT_EQ(last.command, u"container logs -f -n 1000 ghost"_s);
    EXPECT_TRUE(last.error.startsWith(u"Error: failed to get logs for container ghost"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return childProcesses().isEmpty(); }, 10000));
}

TEST_F(ContainerLogsWindowTest, TheBootLogSwitchShowsTheBootLog)
{
    ContainerLogsWindow *window = openLogs(u"web"_s);
    ASSERT_TRUE(window);
    window->findChild<QCheckBox *>(u"bootLog"_s)->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shownLines(window) ==
                   (QStringList{u"vminitd: booted"_s, u"vminitd: starting container process"_s});
        },
        10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->feed()->phase() == ContainerLogFeed::Phase::Following; },
                                10000));
    tool({u"sim"_s, u"log"_s, u"--boot"_s, u"web"_s, u"vminitd: later"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownLines(window).size() == 3; }, 10000));
}

TEST_F(ContainerLogsWindowTest, SaveWritesTheShownLines)
{
    tool({u"sim"_s, u"log"_s, u"--truncate"_s, u"web"_s, u"only line"_s});
    ContainerLogsWindow *window = openLogs(u"web"_s);
    ASSERT_TRUE(window);
    const QString path = home.path() + u"/saved.log"_s;
    ASSERT_TRUE(window->saveTo(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("only line\n"));
    EXPECT_FALSE(window->saveTo(home.path() + u"/no/such/folder/x.log"_s));
}

TEST_F(ContainerLogsWindowTest, OpenShellRunsExecInTheDesktopsTerminal)
{
    // Only a running container has a shell.
    view.table()->selectId(u"db"_s);
    const bool dbRunning = view.selected()->state == u"running"_s;
    EXPECT_EQ(button(u"openShell"_s)->isEnabled(), dbRunning);
    for (const ContainerListItem &item : model.containerArea().containers()) {
        view.table()->selectId(item.id);
        EXPECT_EQ(button(u"openShell"_s)->isEnabled(), item.state == u"running"_s) << item.id.toStdString();
        EXPECT_TRUE(button(u"logs"_s)->isEnabled());
    }

    view.table()->selectId(u"web"_s);
    button(u"openShell"_s)->click();
    const QString script = u"if command -v bash >/dev/null 2>&1; then exec bash -l; fi; exec sh"_s;
    ASSERT_EQ(platform->terminalCommands.size(), 1);
    EXPECT_EQ(platform->terminalCommands.first(),
              (QStringList{test::simToolPath(), u"exec"_s, u"-it"_s, u"web"_s, u"sh"_s, u"-c"_s, script}));

    // Without a terminal the console gives the command to copy.
    platform->terminalAvailable = false;
    button(u"openShell"_s)->click();
    EXPECT_EQ(
        model.console().lastError(),
        u"No terminal emulator could be started. Run this in a terminal:\n%1 exec -it web sh -c '%2'"_s.arg(
            test::simToolPath(), script));
}

} // namespace
