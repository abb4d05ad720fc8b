#include "cli/ToolCommand.h"
#include "state/window/ErrorMessage.h"
#include "support/ModelFixture.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

TEST(ErrorMessage, FriendlyMessageTable)
{
    const QString serviceDown = u"The container system is not running or not reachable. Start it with the "
                                u"Start Container System button (or in a terminal: container system "
                                u"start).\n\nRaw: "_s;
    struct Case {
        qint32 exitCode;
        QString stderrText;
        QString expected;
    };
    const Case cases[] = {
        {0, u"warning: something"_s, QString()},
        {1, u"  Error: Operation NOT permitted\n"_s,
         u"Container CLI is blocked. Check that the app sandbox is disabled and the service is running "
         u"(container "
         "system start).\n\nRaw: Error: Operation NOT permitted"_s},
        {1, u"Error: interrupted: \"XPC Connection Error: Connection invalid\"\n"_s,
         serviceDown + u"Error: interrupted: \"XPC Connection Error: Connection invalid\""_s},
        {1, u"apiserver is not running"_s, serviceDown + u"apiserver is not running"_s},
        {127, u"/usr/bin/env: 'container': No such file or directory\n"_s,
         u"Container CLI was not found. Check the install path (e.g. /usr/local/bin/container).\n\nRaw: "
         "/usr/bin/env: 'container': No such file or directory"_s},
        {1, u"notFound: content with digest sha256:abc"_s,
         u"The local image store is inconsistent. Stop the service and reset the store, then pull "
         u"again.\n\nRaw: "
         "notFound: content with digest sha256:abc"_s},
        {1, u"brew: Permission denied"_s,
         u"Homebrew needs permissions to install. Run the installation in Terminal.\n\nRaw: brew: Permission denied"_s},
        {1, u"\n brew failed \n"_s, u"brew failed"_s},
        {127, QString(), u"Unknown error (exit code 127)."_s},
        {2, u"\n\n  \n"_s, u"Unknown error (exit code 2)."_s},
        {-1, u"execve: Permission denied"_s, u"execve: Permission denied"_s},
        // Text that matches two hints: the earlier hint wins.
        {1, u"XPC connection error: Operation not permitted"_s,
         u"Container CLI is blocked. Check that the app sandbox is disabled and the service is running "
         u"(container system start).\n\nRaw: XPC connection error: Operation not permitted"_s},
        {1, u"apiserver: open /x/container: no such file or directory"_s,
         serviceDown + u"apiserver: open /x/container: no such file or directory"_s},
        {1, u"container: notFound: content with digest sha256:1: no such file or directory"_s,
         u"Container CLI was not found. Check the install path (e.g. /usr/local/bin/container).\n\nRaw: "
         u"container: notFound: content with digest sha256:1: no such file or directory"_s},
        // One word of a two-word hint is not enough: the raw text stands.
        {1, u"Error: open /Users/me/site: no such file or directory\n"_s,
         u"Error: open /Users/me/site: no such file or directory"_s},
        {1, u"Error: notFound: \"nosuch\"\n"_s, u"Error: notFound: \"nosuch\""_s},
        // A tool without the network group (macOS before 26).
        {64,
         u"Error: Plugin 'container-network' not found.\n\n- If system services are not running, start them with: container system start\n"_s,
         u"Networks need macOS 26 or later.\n\nRaw: Error: Plugin 'container-network' not found.\n\n- If "
         u"system "
         u"services are not running, start them with: container system start"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(errorMessage(c.exitCode, c.stderrText), c.expected) << c.stderrText.toStdString();
        // What marks the lists out of date is exactly the service hint.
        EXPECT_EQ(isServiceDownError(c.exitCode, c.stderrText), c.expected.startsWith(serviceDown))
            << c.stderrText.toStdString();
    }
}

using Console = test::ModelOverFakeTool;

TEST_F(Console, KeepsNewestThousandEntries)
{
    QSignalSpy changes(&console, &CommandConsole::logEntriesChanged);
    for (int i = 1; i <= 1001; ++i)
        console.log({u"cmd %1"_s.arg(i), u"out"_s, QString()});
    ASSERT_EQ(console.logEntries().size(), 1000);
    EXPECT_EQ(console.logEntries().first().command, u"cmd 2"_s);
    EXPECT_EQ(console.logEntries().last().command, u"cmd 1001"_s);
    EXPECT_EQ(changes.size(), 1001);
    EXPECT_NE(console.logEntries().at(0).id, console.logEntries().at(1).id);

    console.clearLogs();
    EXPECT_TRUE(console.logEntries().isEmpty());
    console.clearLogs();
    EXPECT_EQ(changes.size(), 1002); // clearing an empty log notifies nobody
}

TEST_F(Console, RecordsRunsInOrderAndNotifiesOnlyOnRealChange)
{
    QSignalSpy commandSpy(&console, &CommandConsole::lastCommandChanged);
    QSignalSpy errorSpy(&console, &CommandConsole::lastErrorChanged);
    tool->setTable({{u"start web"_s, {{0, "[{\"b\":1,\"a\":2}]", "warning: slow\n"}}},
                    {u"stop web"_s, {{1, "plain\n", "Error: XPC connection error\n"}}}});

    const CLIResult started =
        test::await(console.runCommand({u"start"_s, u"web"_s}, u"container start web"_s));
    EXPECT_EQ(started.exitCode, 0);
    EXPECT_EQ(console.lastCommand(), u"container start web"_s);
    EXPECT_EQ(console.lastOutput(), u"[\n    {\n        \"a\": 2,\n        \"b\": 1\n    }\n]"_s);
    EXPECT_EQ(console.lastRawError(), u"warning: slow\n"_s);
    EXPECT_EQ(console.lastError(), QString()); // success, whatever stderr holds

    test::await(console.runCommand({u"start"_s, u"web"_s}, u"container start web"_s));
    EXPECT_EQ(commandSpy.size(), 1); // the same command again changes nothing
    EXPECT_EQ(errorSpy.size(), 0);

    test::await(console.runCommand({u"stop"_s, u"web"_s}, u"container stop web"_s));
    EXPECT_EQ(console.lastOutput(), u"plain\n"_s);
    EXPECT_TRUE(console.lastError().startsWith(u"The container system is not running"_s));
    ASSERT_EQ(console.logEntries().size(), 3);
    const LogEntry entry = console.logEntries().last();
    EXPECT_EQ(entry.command, u"container stop web"_s);
    EXPECT_EQ(entry.output, u"plain\n"_s);
    EXPECT_EQ(entry.error, u"Error: XPC connection error\n"_s); // the raw text, not the message

    console.record(ConsoleEntry::note(u"delete snapshot abc"_s, QString(), u"Permission denied"_s));
    EXPECT_EQ(console.lastError(), u"Permission denied"_s);
    EXPECT_EQ(console.lastRawError(), u"Permission denied"_s);
}

namespace {

QStringList shown(const CommandConsole &console)
{
    return {console.lastCommand(), console.lastOutput(), console.lastRawError(), console.lastError()};
}

QStringList logged(const LogEntry &entry)
{
    return {entry.command, entry.output, entry.error};
}

} // namespace

TEST_F(Console, ShowLogAndRecordTouchOnlyTheirFields)
{
    console.record({u"container stop web"_s, u"web"_s, u"raw"_s, u"shown"_s});
    EXPECT_EQ(shown(console), (QStringList{u"container stop web"_s, u"web"_s, u"raw"_s, u"shown"_s}));
    ASSERT_EQ(console.logEntries().size(), 1);
    EXPECT_EQ(logged(console.logEntries().last()),
              (QStringList{u"container stop web"_s, u"web"_s, u"raw"_s}));

    // Fields left unset stay as they were; nothing is logged.
    console.show({.shownError = u"message"_s});
    EXPECT_EQ(shown(console), (QStringList{u"container stop web"_s, u"web"_s, u"raw"_s, u"message"_s}));
    EXPECT_EQ(console.logEntries().size(), 1);

    // Logged only: the unset output is logged empty, the console stays.
    console.log({.command = u"Download kernel"_s, .rawError = u"refused"_s});
    EXPECT_EQ(shown(console), (QStringList{u"container stop web"_s, u"web"_s, u"raw"_s, u"message"_s}));
    ASSERT_EQ(console.logEntries().size(), 2);
    EXPECT_EQ(logged(console.logEntries().last()),
              (QStringList{u"Download kernel"_s, QString(), u"refused"_s}));

    console.record(console.current().withOutputLine(u"Service stopped."_s));
    EXPECT_EQ(console.lastOutput(), u"web\nService stopped."_s);
    EXPECT_EQ(logged(console.logEntries().last()),
              (QStringList{u"container stop web"_s, u"web\nService stopped."_s, u"raw"_s}));
}

TEST_F(Console, AnAmendmentChangesTheLastLogEntryOnlyWhileTheConsoleShowsIt)
{
    // Succeeded, so nothing is shown as an error yet: the paragraph stands alone there.
    console.record({u"container run app"_s, u"out"_s, u"warning"_s, QString()});
    const QUuid id = console.logEntries().last().id;
    console.record(console.current().withErrorParagraph(u"remedy"_s), LogAs::AmendmentOfLast);
    EXPECT_EQ(console.lastError(), u"remedy"_s);
    EXPECT_EQ(console.lastRawError(), u"warning\n\nremedy"_s);
    ASSERT_EQ(console.logEntries().size(), 1);
    EXPECT_EQ(console.logEntries().last().id, id);
    EXPECT_EQ(logged(console.logEntries().last()),
              (QStringList{u"container run app"_s, u"out"_s, u"warning\n\nremedy"_s}));

    // Another step logged meanwhile keeps its entry; the console is amended all the same.
    console.log({u"container logs app"_s, u"lines"_s, QString()});
    console.record(console.current().withErrorParagraph(u"more"_s), LogAs::AmendmentOfLast);
    EXPECT_EQ(console.lastError(), u"remedy\n\nmore"_s);
    ASSERT_EQ(console.logEntries().size(), 2);
    EXPECT_EQ(logged(console.logEntries().last()),
              (QStringList{u"container logs app"_s, u"lines"_s, QString()}));
}

TEST_F(Console, APlainResultReplacesOnlyOutputThatSaysNothingOfItsOwn)
{
    const QStringList args{u"volume"_s, u"delete"_s, u"data"_s};
    const struct {
        int exitCode;
        QString stdoutText;
        QString shown; // the console's output afterwards
    } cases[] = {
        {0, QString(), u"Deleted volume data"_s},
        {0, u"data\n"_s, u"Deleted volume data"_s}, // the name it was given, echoed
        {0, u"\n  \n"_s, u"Deleted volume data"_s},
        {0, u"data\nreclaimed 4 MB\n"_s, u"data\nreclaimed 4 MB\n"_s},
        {1, QString(), QString()}, // a failure keeps its own output and error
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stdoutText.toStdString());
        CLIResult result;
        result.exitCode = c.exitCode;
        result.stdout = c.stdoutText;
        console.record(ConsoleEntry::fromResult(u"container volume delete data"_s, result));
        const qsizetype logged = console.logEntries().size();
        console.showPlainResult(args, result, u"Deleted volume data"_s);
        EXPECT_EQ(console.lastOutput(), c.shown);
        EXPECT_EQ(console.lastCommand(), u"container volume delete data"_s);
        // The log keeps what the tool printed.
        EXPECT_EQ(console.logEntries().size(), logged);
        EXPECT_EQ(console.logEntries().last().output, c.stdoutText);
    }
}

TEST_F(Console, ARunIsNamedAsRunningFromItsStartToItsEnd)
{
    tool->setTable({{u"volume create *"_s, {{0, "data\n", {}}}}});
    QCoro::Task<CLIResult> first = console.runCommand({u"volume"_s, u"create"_s, u"data"_s});
    QCoro::Task<CLIResult> second =
        console.runStreamingCommand({u"volume"_s, u"create"_s, u"logs"_s}, u"create logs"_s, {}, {});
    // Started, not yet answered: both are named at once, oldest first.
    EXPECT_EQ(console.runningCommands(), (QStringList{u"container volume create data"_s, u"create logs"_s}));
    test::await(std::move(first));
    test::await(std::move(second));
    EXPECT_TRUE(console.runningCommands().isEmpty());
}

TEST(ConsoleEntry, TheLogsStatusTellsHowTheStepEnded)
{
    const auto run = [](qint32 exitCode, RunEnding ending = RunEnding::Exited) {
        CLIResult result;
        result.exitCode = exitCode;
        result.stderr = u"progress or error"_s;
        result.ending = ending;
        return ConsoleEntry::fromResult(u"container x"_s, result);
    };
    const struct {
        const char *what;
        ConsoleEntry entry;
        LogStatus status;
    } cases[] = {
        {"a run that exited 0, whatever it printed", run(0), {LogStatus::Succeeded, 0}},
        {"a run that failed", run(64), {LogStatus::Failed, 64}},
        {"a tool that could not start", run(-1), {LogStatus::Failed}},
        {"a run cancelled", run(143, RunEnding::Cancelled), {LogStatus::Cancelled}},
        {"a run past its time limit", run(143, RunEnding::TimedOut), {LogStatus::TimedOut}},
        {"a run with a problem told after it", run(0).withErrorParagraph(u"remedy"_s), {LogStatus::Failed}},
        {"a note of a refusal", ConsoleEntry::note(u"x"_s, {}, u"refused"_s), {LogStatus::Failed}},
        {"a note of what happened", ConsoleEntry::note(u"x"_s, u"done"_s, {}), {LogStatus::Succeeded}},
        {"a step logged with its raw error only", ConsoleEntry{u"x"_s, {}, u"broken"_s}, {LogStatus::Failed}},
        {"a step whose warning shows no error",
         ConsoleEntry{u"x"_s, {}, u"warning"_s, u""_s},
         {LogStatus::Succeeded}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.entry.loggedStatus(), c.status) << c.what;
}

TEST(CommandText, IsALineAShellRunsAsTheSameWords)
{
    EXPECT_EQ(toolCommandText({u"volume"_s, u"create"_s, u"data"_s}), u"container volume create data"_s);
    EXPECT_EQ(toolCommandText({}), u"container"_s);
    EXPECT_EQ(commandText(u"/usr/bin/tar"_s, {u"-xf"_s, u"a b.tar"_s}), u"tar -xf 'a b.tar'"_s);
    // Words that need nothing are left as they are; the rest is single-quoted.
    const struct {
        QString word;
        QString quoted;
    } cases[] = {
        {u"8080:80"_s, u"8080:80"_s},
        {u"MSG=hi"_s, u"MSG=hi"_s},
        {u"user@host:/a,b+c%d"_s, u"user@host:/a,b+c%d"_s},
        {u"MSG=hello world"_s, u"'MSG=hello world'"_s},
        {u"it's"_s, u"'it'\\''s'"_s},
        {u""_s, u"''"_s},
        {u"~/site:/srv"_s, u"'~/site:/srv'"_s},
        {u"=ls"_s, u"'=ls'"_s},
        {u"$HOME"_s, u"'$HOME'"_s},
        {u"a*"_s, u"'a*'"_s},
        {u"x^y"_s, u"'x^y'"_s},
        {u"tab\there"_s, u"'tab\there'"_s},
        {u"line\nbreak"_s, u"'line\nbreak'"_s},
    };
    QStringList words;
    for (const auto &c : cases) {
        EXPECT_EQ(shellWord(c.word), c.quoted) << c.word.toStdString();
        words.append(c.word);
    }

    // A real shell reads the line back as the same words, each printed between brackets.
    QProcess shell;
    shell.start(u"/bin/sh"_s, {u"-c"_s, u"printf '[%s]\\n' "_s + shellQuoted(words)});
    ASSERT_TRUE(shell.waitForFinished(10000));
    QString expected;
    for (const QString &word : std::as_const(words))
        expected += u'[' + word + u"]\n"_s;
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), expected);
}

TEST(Properties, EveryPropertyOfTheStateIsObservable)
{
    test::TempHome home;
    ContainerViewModel model;
    const QList<const QObject *> parts{&model,
                                       &model.console(),
                                       &model.serviceArea(),
                                       &model.containerArea(),
                                       &model.imageArea(),
                                       &model.volumeArea(),
                                       &model.networkArea(),
                                       &model.snapshotArea(),
                                       &model.installArea()};
    for (const QObject *part : parts) {
        const QMetaObject *meta = part->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            EXPECT_TRUE(meta->property(i).hasNotifySignal()) << meta->property(i).name();
            EXPECT_FALSE(meta->property(i).isWritable())
                << meta->property(i).name(); // written inside its area only
        }
    }
    EXPECT_TRUE(model.containerArea().containers().isEmpty());
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.serviceArea().isServiceRunning());
    EXPECT_TRUE(model.console().lastCommand().isEmpty());
    EXPECT_FALSE(model.installArea().showInstallPrompt());
}

TEST_F(Console, StreamedRunHandsOnEveryCharacterWholeAndLogsOnceAtTheEnd)
{
    // "é" is split across the second and third chunk: it comes whole with the third.
    tool->setTable(
        {{u"image pull nginx"_s, {{0, {}, "warning\n", {"{\"b\":1,", "\"a\":\"caf\xc3", "\xa9\"}"}}}},
         {u"image pull missing"_s, {{-1, {}, "execve: No such file or directory"}}}});
    QStringList delivered;
    QStringList errors;
    const CLIResult result = test::await(console.runStreamingCommand(
        {u"image"_s, u"pull"_s, u"nginx"_s}, u"container image pull nginx"_s,
        [&](const QString &text) { delivered.append(text); },
        [&](const QString &text) { errors.append(text); }));
    EXPECT_EQ(delivered, (QStringList{u"{\"b\":1,"_s, u"\"a\":\"caf"_s, u"\u00e9\"}"_s}));
    EXPECT_EQ(errors, QStringList{u"warning\n"_s});
    EXPECT_EQ(result.stdout, u"{\n    \"a\": \"caf\u00e9\",\n    \"b\": 1\n}"_s);
    ASSERT_EQ(console.logEntries().size(), 1);
    EXPECT_EQ(console.logEntries().first().command, u"container image pull nginx"_s);
    EXPECT_EQ(console.logEntries().first().output, result.stdout);
    EXPECT_EQ(console.logEntries().first().error, u"warning\n"_s);
    EXPECT_TRUE(console.lastCommand().isEmpty()); // the console fields are the caller's

    const CLIResult failed = test::await(console.runStreamingCommand(
        {u"image"_s, u"pull"_s, u"missing"_s}, u"container image pull missing"_s, {}, {}));
    EXPECT_EQ(failed.exitCode, -1);
    EXPECT_EQ(console.logEntries().size(), 1); // a run that never started is not logged
}
