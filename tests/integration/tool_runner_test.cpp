#include "cli/ContainerCLI.h"
#include "cli/ProcessLauncher.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

// Named one by one: the fixture keeps the name ToolRunner, which moorline also uses.
using moorline::CLIResult;
using moorline::ContainerCLI;
using moorline::launcherTally;
using moorline::launchProcess;
using moorline::ProcessOutcome;
using moorline::ProcessRequest;
using moorline::RunCancellation;
using moorline::RunEnding;
using moorline::RunOptions;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using moorline::test::await;
using moorline::test::writeScript;

namespace {

class ToolRunner : public ::testing::Test {
  protected:
    // A runner whose located container tool is the script.
    ContainerCLI runnerFor(const QByteArray &body)
    {
        return ContainerCLI(QStringList{writeScript(dir.path(), u"container"_s, "#!/bin/sh\n" + body)});
    }

    CLIResult runScript(const QByteArray &body, const QStringList &args = {}, const RunOptions &options = {})
    {
        ContainerCLI cli = runnerFor(body);
        return await(cli.run(args, options));
    }

    QString path(const QString &name) const { return dir.path() + u'/' + name; }

    // The pid a script wrote to a file (written under another name, then renamed).
    pid_t pidIn(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? static_cast<pid_t>(file.readAll().trimmed().toInt()) : 0;
    }

    // Waits, handling events, until the script has created the file.
    bool waitForFile(const QString &name) const
    {
        return QTest::qWaitFor([&] { return QFile::exists(path(name)); }, 10000);
    }

    QTemporaryDir dir;
};

// Gone, or dead and waiting to be reaped by whoever inherited it.
bool processGone(pid_t pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    const qsizetype afterName = fields.lastIndexOf(')');
    return afterName >= 0 && fields.mid(afterName + 2, 1) == "Z";
}

bool processGoneSoon(pid_t pid)
{
    return QTest::qWaitFor([pid] { return processGone(pid); }, 5000);
}

} // namespace

TEST_F(ToolRunner, PassesArgumentsAndKeepsOutputUntrimmed)
{
    const CLIResult result =
        runScript("printf '\\n\\n%s|%s\\n\\n' \"$1\" \"$2\"; printf 'warn\\n' >&2; exit 3",
                  {QStringLiteral("system"), QStringLiteral("two words")});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.stdout, QStringLiteral("\n\nsystem|two words\n\n"));
    EXPECT_EQ(result.stderr, QStringLiteral("warn\n"));
    EXPECT_EQ(result.ending, RunEnding::Exited);
}

TEST_F(ToolRunner, DrainsLargeOutputOfBothStreams)
{
    // 100 MB on stdout while stderr also fills past a pipe's capacity.
    const CLIResult result = runScript("head -c 1000000 /dev/zero | tr '\\0' e >&2\n"
                                       "head -c 104857600 /dev/zero | tr '\\0' o\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdout.size(), 104857600);
    EXPECT_EQ(result.stderr.size(), 1000000);
    EXPECT_EQ(result.stdout.count(u'o'), 104857600);
}

TEST_F(ToolRunner, InvalidUtf8GivesEmptyTextButKeepsTheOtherStream)
{
    const CLIResult result = runScript("printf 'ok \\303\\251\\n' >&2; printf 'bad \\377\\376\\n'; exit 5");
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.stdout, QString());
    EXPECT_EQ(result.stderr, QStringLiteral("ok \u00e9\n"));

    // Output of several megabytes is decoded into a buffer of its own: the same rules.
    const QByteArray sixMiBOfAccents =
        "e=$(printf '\\303\\251'); head -c 3145728 /dev/zero | tr '\\0' x | sed \"s/x/$e/g\"";
    const CLIResult large = runScript(sixMiBOfAccents + " | tr -d '\\n'");
    EXPECT_EQ(large.stdout.size(), 3145728);
    EXPECT_EQ(large.stdout.count(u'\u00e9'), 3145728);
    const CLIResult largeInvalid = runScript(sixMiBOfAccents + "; printf '\\303'");
    EXPECT_EQ(largeInvalid.exitCode, 0);
    EXPECT_EQ(largeInvalid.stdout, QString()); // ends inside a character
}

TEST_F(ToolRunner, OutputAsBytesIsKeptAsWritten)
{
    RunOptions options;
    options.keepStandardOutputBytes = true;
    const CLIResult result = runScript("printf 'a\\377\\000b'; printf 'ok' >&2", {}, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutBytes, QByteArray("a\377\0b", 4));
    EXPECT_EQ(result.stdout, QString());
    EXPECT_EQ(result.stderr, QStringLiteral("ok"));
}

TEST_F(ToolRunner, SignalDeathIsNeverSuccess)
{
    const CLIResult killed = runScript("printf 'partial'; kill -KILL $$");
    EXPECT_EQ(killed.exitCode, 128 + 9);
    EXPECT_EQ(killed.stdout, QStringLiteral("partial"));

    const CLIResult terminated = runScript("printf 'x' >&2; kill -TERM $$");
    EXPECT_EQ(terminated.exitCode, 128 + 15);
    // What the tool wrote, then why it ended.
    EXPECT_EQ(terminated.stderr, QStringLiteral("x\nThe tool was ended by signal 15 (Terminated)."));
    EXPECT_EQ(terminated.ending, RunEnding::Exited);
}

TEST_F(ToolRunner, StartFailureGivesMinusOne)
{
    // A file that claims to be executable but has no interpreter.
    ContainerCLI cli(QStringList{writeScript(dir.path(), u"broken"_s, "#!/nonexistent/interpreter\n")});
    const CLIResult result = await(cli.run({QStringLiteral("list")}));
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.stdout, QString());
    EXPECT_FALSE(result.stderr.isEmpty());
    EXPECT_EQ(result.ending, RunEnding::Exited);

    const CLIResult missing = await(cli.runExecutable(path(u"missing"_s), {}));
    EXPECT_EQ(missing.exitCode, -1);
    EXPECT_FALSE(missing.stderr.isEmpty());
}

TEST_F(ToolRunner, ConcurrentRunsDeliverTheirOwnResults)
{
    ContainerCLI cli = runnerFor("sleep \"$1\"; printf '%s' \"$2\"\n");
    auto slow = cli.run({QStringLiteral("0.3"), QStringLiteral("slow")});
    auto fast = cli.run({QStringLiteral("0"), QStringLiteral("fast")});
    EXPECT_EQ(await(std::move(fast)).stdout, QStringLiteral("fast"));
    EXPECT_EQ(await(std::move(slow)).stdout, QStringLiteral("slow"));
}

// A cancelled run: the child is asked to terminate, and killed when it has not gone
// after the grace period. Whatever it started goes with it; what it wrote is kept. Once the
// child and everything in its process group have gone, the kill is never sent: the group's
// id is free again and may belong to another process by then.
TEST_F(ToolRunner, CancelTerminatesTheChildAndWhatItStarted)
{
    const QByteArray sleeps = "sleep 10 &";
    const QByteArray ignoresTerm = "(trap '' TERM; exec sleep 10) &";
    struct Case {
        const char *trap;   // how the child takes SIGTERM
        QByteArray sleeper; // what the child leaves running in its group
        qint32 exitCode;
        int killsSent;
        std::chrono::milliseconds grace; // waited out only where a kill is sent
    };
    const Case cases[] = {
        {"", sleeps, 128 + SIGTERM, 0, 5s},       // dies of it
        {"trap 'exit 3' TERM", sleeps, 3, 0, 5s}, // its own code, within the grace period
        // success after being asked to stop is not success
        {"trap 'exit 0' TERM", sleeps, 128 + SIGTERM, 0, 5s},
        {"trap '' TERM", sleeps, 128 + SIGKILL, 1, 300ms}, // ignores it: killed after the grace period
        {"trap 'exit 3' TERM", ignoresTerm, 3, 1, 300ms},  // gone, but what it started is killed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.trap) + " / " + c.sleeper.toStdString());
        QFile::remove(path(u"sleeper"_s));
        ContainerCLI cli = runnerFor(
            QByteArray(c.trap) + "\ncd \"$1\"\necho $$ > child\nprintf 'partial'; printf 'oops\\n' >&2\n" +
            c.sleeper + " echo $! > sleeper.tmp; mv sleeper.tmp sleeper\nwait\n");
        RunOptions options;
        options.cancellation = std::make_shared<RunCancellation>();
        options.gracePeriod = c.grace;
        const QStringList inDir{dir.path()};
        const int killsBefore = launcherTally().killSignalsSent;
        auto running = cli.run(inDir, options);
        ASSERT_TRUE(waitForFile(u"sleeper"_s));
        const pid_t child = pidIn(u"child"_s);
        const pid_t sleeper = pidIn(u"sleeper"_s);
        ASSERT_GT(child, 0);
        ASSERT_GT(sleeper, 0);

        options.cancellation->cancel();
        const CLIResult result = await(std::move(running));
        EXPECT_EQ(result.ending, RunEnding::Cancelled);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.stdout, QStringLiteral("partial"));
        // (The shell may add a line of its own about the background child it lost.)
        EXPECT_TRUE(result.stderr.startsWith(u"oops\n"_s)) << result.stderr.toStdString();
        EXPECT_TRUE(result.stderr.endsWith(u"\nCancelled."_s)) << result.stderr.toStdString();
        EXPECT_TRUE(processGone(child));
        EXPECT_TRUE(processGoneSoon(sleeper));
        // The launcher lets go of the run once its group is gone or the grace period is over.
        ASSERT_TRUE(QTest::qWaitFor([] { return launcherTally().runsWatched == 0; }, 10000));
        EXPECT_EQ(launcherTally().killSignalsSent - killsBefore, c.killsSent);
        options.cancellation->cancel(); // after the end: nothing left to stop
    }
}

TEST_F(ToolRunner, CancelledBeforeTheStartNeverStarts)
{
    RunOptions options;
    options.cancellation = std::make_shared<RunCancellation>();
    options.cancellation->cancel();
    const CLIResult result = runScript("touch \"$1\"", {path(u"ran"_s)}, options);
    EXPECT_EQ(result.ending, RunEnding::Cancelled);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.stdout, QString());
    EXPECT_EQ(result.stderr, QStringLiteral("Cancelled."));
    EXPECT_FALSE(QFile::exists(path(u"ran"_s)));
}

TEST_F(ToolRunner, TimeLimitTerminatesTheChild)
{
    RunOptions options;
    options.timeLimit = 250ms;
    options.gracePeriod = 250ms;
    const CLIResult result = runScript("printf 'partial'; exec sleep 10", {}, options);
    EXPECT_EQ(result.ending, RunEnding::TimedOut);
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_EQ(result.stdout, QStringLiteral("partial"));
    EXPECT_EQ(result.stderr, QStringLiteral("Timed out after 0.25 s."));

    // A run that ends within its limit is not affected by it.
    const CLIResult quick = runScript("printf 'done'", {}, options);
    EXPECT_EQ(quick.ending, RunEnding::Exited);
    EXPECT_EQ(quick.exitCode, 0);
    EXPECT_EQ(quick.stdout, QStringLiteral("done"));
}

TEST_F(ToolRunner, StandardInputIsTheNullDevice)
{
    // This process's own standard input becomes a pipe that never ends, so a child
    // that inherited it (or got a pipe of its own) would wait until its time limit.
    int never[2];
    ASSERT_EQ(pipe(never), 0);
    const int savedInput = dup(STDIN_FILENO);
    dup2(never[0], STDIN_FILENO);
    RunOptions options;
    options.timeLimit = 5s;
    options.gracePeriod = 100ms;
    const CLIResult result = runScript("exec cat", {}, options);
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    close(never[0]);
    close(never[1]);
    EXPECT_EQ(result.ending, RunEnding::Exited);
    EXPECT_EQ(result.exitCode, 0); // end of file, not an unreadable descriptor
    EXPECT_EQ(result.stdout, QString());
    EXPECT_EQ(result.stderr, QString());
}

TEST_F(ToolRunner, GivenStandardInputIsWrittenThenClosed)
{
    // `cat` ends only at end of file: a pipe left open would run into the time limit. Bytes
    // past a pipe's buffer show that all of them are written, not only what fits at once.
    RunOptions options;
    options.timeLimit = 10s;
    options.gracePeriod = 100ms;
    const QByteArray secret = QByteArray("s3cret\n") + QByteArray(200000, 'x');
    options.standardInput = secret;
    const CLIResult result = runScript("exec cat", {}, options);
    EXPECT_EQ(result.ending, RunEnding::Exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdout.toUtf8(), secret);
    // Empty bytes still give end of file at once.
    options.standardInput = QByteArray();
    const CLIResult empty = runScript("exec cat", {}, options);
    EXPECT_EQ(empty.ending, RunEnding::Exited);
    EXPECT_EQ(empty.stdout, QString());
}

TEST_F(ToolRunner, ChunksReachTheCallingThreadInOrder)
{
    // Many chunks on stdout, a few on stderr, the outcome only after the last of them.
    const QString script = writeScript(dir.path(), u"chunks"_s,
                                       "#!/bin/sh\nseq 1 100000\n"
                                       "for i in 1 2 3; do printf \"e$i.\" >&2; sleep 0.02; done\n");
    QByteArray output;
    QByteArray error;
    int outputChunks = 0;
    bool offThread = false;
    bool emptyChunk = false;
    QThread *const caller = QThread::currentThread();
    const auto collect = [&](QByteArray &into, int *count) {
        return [&, count](const QByteArray &chunk) {
            offThread |= QThread::currentThread() != caller;
            emptyChunk |= chunk.isEmpty();
            into.append(chunk);
            if (count)
                ++*count;
        };
    };
    ProcessRequest request{
        script, {}, ContainerCLI::toolEnvironment(), collect(output, &outputChunks), collect(error, nullptr),
        {}};
    const ProcessOutcome outcome = await(launchProcess(std::move(request)));

    QByteArray expected;
    for (int i = 1; i <= 100000; ++i)
        expected += QByteArray::number(i) + '\n';
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardOutput, expected);
    EXPECT_EQ(output, expected);
    EXPECT_GT(outputChunks, 1);
    EXPECT_EQ(error, QByteArray("e1.e2.e3."));
    EXPECT_EQ(outcome.standardError, error);
    EXPECT_FALSE(offThread);
    EXPECT_FALSE(emptyChunk);

    // A followed run hands its output to the callbacks only: nothing piles up for the result.
    output.clear();
    error.clear();
    RunOptions followed;
    followed.followed = true;
    ProcessRequest following{
        script,  {}, ContainerCLI::toolEnvironment(), collect(output, nullptr), collect(error, nullptr),
        followed};
    const ProcessOutcome followedOutcome = await(launchProcess(std::move(following)));
    EXPECT_EQ(output, expected);
    EXPECT_EQ(error, QByteArray("e1.e2.e3."));
    EXPECT_TRUE(followedOutcome.standardOutput.isEmpty());
    EXPECT_TRUE(followedOutcome.standardError.isEmpty());
}

TEST(ToolLocation, CandidatesInOrderAndEnvFallback)
{
    QTemporaryDir dir;
    const QString notExecutable = dir.path() + u"/plain"_s;
    QFile(notExecutable).open(QIODevice::WriteOnly);
    const QString first = writeScript(dir.path(), QStringLiteral("first"), "#!/bin/sh\n");
    const QString second = writeScript(dir.path(), QStringLiteral("second"), "#!/bin/sh\n");

    const ContainerCLI ordered(
        QStringList{dir.path() + u"/none"_s, notExecutable, dir.path(), second, first});
    EXPECT_EQ(ordered.containerExecutableURL(), second);

    const ContainerCLI none(QStringList{dir.path() + u"/none"_s});
    EXPECT_EQ(none.containerExecutableURL(), std::nullopt);
    const auto [program, arguments] =
        none.toolInvocation({QStringLiteral("system"), QStringLiteral("status")});
    EXPECT_EQ(program, QStringLiteral("/usr/bin/env"));
    EXPECT_EQ(arguments,
              (QStringList{QStringLiteral("container"), QStringLiteral("system"), QStringLiteral("status")}));

    // The environment variable names an executable searched before the fixed paths.
    qputenv("MOORLINE_CONTAINER_TOOL", QFile::encodeName(first));
    EXPECT_EQ(ContainerCLI::defaultCandidatePaths().first(), first);
    EXPECT_EQ(ContainerCLI().containerExecutableURL(), first);
    qunsetenv("MOORLINE_CONTAINER_TOOL");
    EXPECT_EQ(ContainerCLI::defaultCandidatePaths(), ContainerCLI::fixedCandidatePaths);
}

TEST(ToolLocation, FallbackLauncherRunsToolFromPath)
{
    QTemporaryDir dir;
    writeScript(dir.path(), QStringLiteral("container"), "#!/bin/sh\nprintf 'via path %s' \"$*\"\n");
    ContainerCLI cli(QStringList{});
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ":/usr/bin:/bin");
    const CLIResult result = await(cli.run({QStringLiteral("system"), QStringLiteral("status")}));
    qputenv("PATH", savedPath);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdout, QStringLiteral("via path system status"));
}

TEST(ToolEnvironment, CompletesPath)
{
    const QString defaults = ContainerCLI::defaultSearchPath;
    struct Case {
        std::optional<QString> path;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("/usr/bin:/bin"), QStringLiteral("/usr/bin:/bin:") + defaults},
        {QStringLiteral("/opt/homebrew/bin:/usr/bin"), QStringLiteral("/opt/homebrew/bin:/usr/bin")},
        {QStringLiteral("/x:/usr/local/bin"), QStringLiteral("/x:/usr/local/bin")},
        {QString(), defaults},
        {std::nullopt, defaults},
    };
    for (const Case &c : cases) {
        QProcessEnvironment base;
        base.insert(QStringLiteral("KEEP"), QStringLiteral("1"));
        if (c.path)
            base.insert(QStringLiteral("PATH"), *c.path);
        const QProcessEnvironment env = ContainerCLI::toolEnvironment(base);
        EXPECT_EQ(env.value(QStringLiteral("PATH")), c.expected)
            << c.path.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(env.value(QStringLiteral("KEEP")), QStringLiteral("1"));
    }
    // Without a base the process environment is used.
    EXPECT_EQ(ContainerCLI::toolEnvironment().value(QStringLiteral("HOME")), qEnvironmentVariable("HOME"));
}
