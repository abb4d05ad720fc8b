#include "cli/ContainerCLI.h"
#include "state/ContainerViewModel.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

class CommandRecording : public ::testing::Test {
  protected:
    void useTool(const QByteArray &body)
    {
        const QString tool = test::writeScript(dir.path(), u"container"_s, "#!/bin/sh\n" + body);
        ContainerCLI::setCandidatePathsOverride(QStringList{tool});
    }
    void TearDown() override { ContainerCLI::setCandidatePathsOverride(std::nullopt); }

    QTemporaryDir dir;
    ContainerViewModel model;
};

} // namespace

TEST_F(CommandRecording, SuccessWithWarningKeepsErrorEmpty)
{
    useTool("printf 'web\\n'; printf 'warning: slow\\n' >&2");
    await(model.runCommand({u"start"_s, u"web"_s}, u"container start web"_s));
    EXPECT_EQ(model.lastCommand(), u"container start web"_s);
    EXPECT_EQ(model.lastOutput(), u"web\n"_s);
    EXPECT_EQ(model.lastRawError(), u"warning: slow\n"_s);
    EXPECT_EQ(model.lastError(), QString());
    ASSERT_EQ(model.logEntries().size(), 1);
    const LogEntry entry = model.logEntries().first();
    EXPECT_EQ(entry.command, u"container start web"_s);
    EXPECT_EQ(entry.output, u"web\n"_s);
    EXPECT_EQ(entry.error, u"warning: slow\n"_s);
}

TEST_F(CommandRecording, FailureShowsFriendlyMessageAndLogsRawError)
{
    useTool("printf 'Error: interrupted: \"XPC connection error: Connection invalid\"\\n' >&2; exit 1");
    await(model.runCommand({u"list"_s}, u"container list"_s));
    EXPECT_TRUE(model.lastError().startsWith(u"Container service is not running"_s));
    EXPECT_TRUE(model.lastError().endsWith(
        u"Raw: Error: interrupted: \"XPC connection error: Connection invalid\""_s));
    EXPECT_EQ(model.logEntries().last().error, model.lastRawError());
}

TEST_F(CommandRecording, JsonOutputIsPrettyPrintedPlainTextIsNot)
{
    useTool("printf '[{\"b\":1,\"a\":2}]\\n'");
    await(model.runCommand({u"inspect"_s, u"web"_s}, u"container inspect web"_s));
    EXPECT_TRUE(model.lastOutput().contains(u'\n'));
    EXPECT_LT(model.lastOutput().indexOf(u"\"a\""), model.lastOutput().indexOf(u"\"b\""));
    EXPECT_EQ(model.logEntries().last().output, model.lastOutput());

    useTool("printf '  plain text  \\n'");
    await(model.runCommand({u"logs"_s}, u"container logs"_s));
    EXPECT_EQ(model.lastOutput(), u"  plain text  \n"_s);
}

TEST_F(CommandRecording, ToolReadsEndOfFileFromStandardInput)
{
    // A tool that prompts gets end of file instead of waiting for an answer.
    useTool("if read answer; then echo \"got $answer\"; else echo 'Error: failed to read user input' >&2; "
            "exit 1; fi");
    await(model.runCommand({u"system"_s, u"start"_s}, u"container system start"_s));
    EXPECT_EQ(model.lastRawError(), u"Error: failed to read user input\n"_s);
}
