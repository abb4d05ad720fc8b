// Recording runs of a real child process: what the console and the log show.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/FakeTools.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

class CommandRecording : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    test::ScriptedTool tool{
        dir.path(),
        {{u"start web"_s, {{0, "web\n", "warning: slow\n"}}},
         {u"list"_s, {{1, {}, "Error: interrupted: \"XPC connection error: Connection invalid\"\n"}}},
         {u"inspect web"_s, {{0, "[{\"b\":1,\"a\":2}]\n", {}}}},
         {u"logs web"_s, {{0, "  plain text  \n", {}}}}}};
    ContainerViewModel model{
        ViewModelServices{std::make_shared<ContainerCLI>(QStringList{tool.path()}), {}, {}, {}}};
    CommandConsole &console = model.console();
};

} // namespace

TEST_F(CommandRecording, SuccessWithWarningKeepsErrorEmpty)
{
    await(console.runCommand({u"start"_s, u"web"_s}, u"container start web"_s));
    EXPECT_EQ(tool.calls(), QStringList{u"start web"_s});
    EXPECT_EQ(console.lastCommand(), u"container start web"_s);
    EXPECT_EQ(console.lastOutput(), u"web\n"_s);
    EXPECT_EQ(console.lastRawError(), u"warning: slow\n"_s);
    EXPECT_EQ(console.lastError(), QString());
    ASSERT_EQ(console.logEntries().size(), 1);
    const LogEntry entry = console.logEntries().first();
    EXPECT_EQ(entry.command, u"container start web"_s);
    EXPECT_EQ(entry.output, u"web\n"_s);
    EXPECT_EQ(entry.error, u"warning: slow\n"_s);
}

TEST_F(CommandRecording, FailureShowsFriendlyMessageAndLogsRawError)
{
    await(console.runCommand({u"list"_s}, u"container list"_s));
    EXPECT_TRUE(console.lastError().startsWith(u"The container system is not running"_s));
    EXPECT_TRUE(console.lastError().endsWith(
        u"Raw: Error: interrupted: \"XPC connection error: Connection invalid\""_s));
    EXPECT_EQ(console.logEntries().last().error, console.lastRawError());
}

TEST_F(CommandRecording, JsonOutputIsPrettyPrintedPlainTextIsNot)
{
    await(console.runCommand({u"inspect"_s, u"web"_s}, u"container inspect web"_s));
    EXPECT_TRUE(console.lastOutput().contains(u'\n'));
    EXPECT_LT(console.lastOutput().indexOf(u"\"a\""), console.lastOutput().indexOf(u"\"b\""));
    EXPECT_EQ(console.logEntries().last().output, console.lastOutput());

    await(console.runCommand({u"logs"_s, u"web"_s}, u"container logs web"_s));
    EXPECT_EQ(console.lastOutput(), u"  plain text  \n"_s);
}
