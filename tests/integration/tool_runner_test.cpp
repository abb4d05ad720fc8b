#include "cli/ContainerCLI.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;
using moorline::test::writeScript;

namespace {

class ToolRunner : public ::testing::Test {
  protected:
    void TearDown() override { ContainerCLI::setCandidatePathsOverride(std::nullopt); }

    // Makes the script the located container tool and runs it with args.
    CLIResult runScript(const QByteArray &body, const QStringList &args = {})
    {
        const QString tool = writeScript(dir.path(), QStringLiteral("container"), "#!/bin/sh\n" + body);
        ContainerCLI::setCandidatePathsOverride(QStringList{tool});
        return await(ContainerCLI::shared().run(args));
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ToolRunner, PassesArgumentsAndKeepsOutputUntrimmed)
{
    const CLIResult result =
        runScript("printf '\\n\\n%s|%s\\n\\n' \"$1\" \"$2\"; printf 'warn\\n' >&2; exit 3",
                  {QStringLiteral("system"), QStringLiteral("two words")});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.stdout, QStringLiteral("\n\nsystem|two words\n\n"));
    EXPECT_EQ(result.stderr, QStringLiteral("warn\n"));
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
}

TEST_F(ToolRunner, SignalDeathIsNeverSuccess)
{
    const CLIResult killed = runScript("printf 'partial'; kill -KILL $$");
    EXPECT_EQ(killed.exitCode, 128 + 9);
    EXPECT_EQ(killed.stdout, QStringLiteral("partial"));

    const CLIResult terminated = runScript("printf 'x' >&2; kill -TERM $$");
    EXPECT_EQ(terminated.exitCode, 128 + 15);
    EXPECT_EQ(terminated.stderr, QStringLiteral("x"));
}

TEST_F(ToolRunner, StartFailureGivesMinusOne)
{
    // A file that claims to be executable but has no interpreter.
    const QString broken = writeScript(dir.path(), QStringLiteral("broken"), "#!/nonexistent/interpreter\n");
    ContainerCLI::setCandidatePathsOverride(QStringList{broken});
    const CLIResult result = await(ContainerCLI::shared().run({QStringLiteral("list")}));
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.stdout, QString());
    EXPECT_FALSE(result.stderr.isEmpty());

    const CLIResult missing = await(ContainerCLI::shared().runExecutable(dir.path() + u"/missing"_s, {}));
    EXPECT_EQ(missing.exitCode, -1);
    EXPECT_FALSE(missing.stderr.isEmpty());
}

TEST_F(ToolRunner, ConcurrentRunsDeliverTheirOwnResults)
{
    const QString tool =
        writeScript(dir.path(), QStringLiteral("container"), "#!/bin/sh\nsleep \"$1\"; printf '%s' \"$2\"\n");
    ContainerCLI::setCandidatePathsOverride(QStringList{tool});
    auto slow = ContainerCLI::shared().run({QStringLiteral("0.3"), QStringLiteral("slow")});
    auto fast = ContainerCLI::shared().run({QStringLiteral("0"), QStringLiteral("fast")});
    EXPECT_EQ(await(std::move(fast)).stdout, QStringLiteral("fast"));
    EXPECT_EQ(await(std::move(slow)).stdout, QStringLiteral("slow"));
}

TEST(ToolLocation, CandidatesInOrderAndEnvFallback)
{
    QTemporaryDir dir;
    const QString notExecutable = dir.path() + u"/plain"_s;
    QFile(notExecutable).open(QIODevice::WriteOnly);
    const QString first = writeScript(dir.path(), QStringLiteral("first"), "#!/bin/sh\n");
    const QString second = writeScript(dir.path(), QStringLiteral("second"), "#!/bin/sh\n");

    ContainerCLI::setCandidatePathsOverride(
        QStringList{dir.path() + u"/none"_s, notExecutable, dir.path(), second, first});
    EXPECT_EQ(ContainerCLI::containerExecutableURL(), second);

    ContainerCLI::setCandidatePathsOverride(QStringList{dir.path() + u"/none"_s});
    EXPECT_EQ(ContainerCLI::containerExecutableURL(), std::nullopt);
    const auto [program, arguments] =
        ContainerCLI::toolInvocation({QStringLiteral("system"), QStringLiteral("status")});
    EXPECT_EQ(program, QStringLiteral("/usr/bin/env"));
    EXPECT_EQ(arguments,
              (QStringList{QStringLiteral("container"), QStringLiteral("system"), QStringLiteral("status")}));
    ContainerCLI::setCandidatePathsOverride(std::nullopt);

    // The environment variable names an executable searched before the fixed paths.
    qputenv("MOORLINE_CONTAINER_TOOL", QFile::encodeName(first));
    EXPECT_EQ(ContainerCLI::candidatePaths().first(), first);
    EXPECT_EQ(ContainerCLI::containerExecutableURL(), first);
    qunsetenv("MOORLINE_CONTAINER_TOOL");
    EXPECT_EQ(ContainerCLI::candidatePaths(), ContainerCLI::fixedCandidatePaths);
}

TEST(ToolLocation, FallbackLauncherRunsToolFromPath)
{
    QTemporaryDir dir;
    writeScript(dir.path(), QStringLiteral("container"), "#!/bin/sh\nprintf 'via path %s' \"$*\"\n");
    ContainerCLI::setCandidatePathsOverride(QStringList{});
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ":/usr/bin:/bin");
    const CLIResult result =
        await(ContainerCLI::shared().run({QStringLiteral("system"), QStringLiteral("status")}));
    qputenv("PATH", savedPath);
    ContainerCLI::setCandidatePathsOverride(std::nullopt);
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
