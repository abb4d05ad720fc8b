// Reading Homebrew's output: whether an installation is done although Homebrew may say otherwise.
#include "state/system/HomebrewOutput.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

struct OutputCase {
    const char *what;
    QString output;
    QString error;
    bool showsCompletion;
    bool succeededWithFailingExit; // homebrewInstallSucceeded for the same texts and exit code 1
};

const QList<OutputCase> outputCases{
    {"nothing", {}, {}, false, false},
    {"plain progress", u"==> Fetching container\n==> Pouring container"_s, {}, false, false},
    {"post-install failed, any case",
     {},
     u"Warning: The Post-Install step did not complete successfully"_s,
     true,
     true},
    {"already installed on stderr", {}, u"Warning: container 0.5.0 is ALREADY installed"_s, true, true},
    {"summary with cellar", u"==> Summary\n/opt/homebrew/Cellar/container/0.5.0"_s, {}, true, true},
    {"summary and cellar on different streams", u"==> Summary"_s, u"in the Cellar"_s, true, true},
    {"summary without cellar", u"==> Summary\n"_s, {}, false, false},
    {"cellar without summary", u"/opt/homebrew/Cellar/container"_s, {}, false, false},
    // Only the running output counts a warning about the post-install step as a sign.
    {"warning about post-install", u"==> Running post-install"_s, u"Warning: something"_s, true, false},
    {"post-install without warning", u"==> Running post-install"_s, {}, false, false},
    {"warning without post-install", {}, u"Warning: slow mirror"_s, false, false},
    // The words must meet across the line feed that joins the streams, not run together.
    {"joined with a line feed", u"already"_s, u"installed"_s, false, false},
    {"joined with a line feed, not nothing", u"container is already"_s, u" installed"_s, false, false},
    // Only the post-install step's failure is forgiven, not any step that did not complete.
    {"build failed", {}, u"Error: The build did not complete successfully"_s, false, false},
};

TEST(HomebrewOutput, CompletionSignsAndSuccess)
{
    for (const OutputCase &c : outputCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(homebrewOutputShowsCompletion(c.output, c.error), c.showsCompletion);
        EXPECT_EQ(homebrewInstallSucceeded(CLIResult{1, c.output, c.error, RunEnding::Exited, {}}),
                  c.succeededWithFailingExit);
        EXPECT_TRUE(homebrewInstallSucceeded(CLIResult{0, c.output, c.error, RunEnding::Exited, {}}));
    }
}

TEST(HomebrewOutput, EnvironmentTurnsOffCleanupHintsAndUpdatesOverAnyValue)
{
    QProcessEnvironment base;
    base.insert(u"PATH"_s, u"/somewhere"_s);
    base.insert(u"HOMEBREW_NO_AUTO_UPDATE"_s, u"0"_s);
    const QProcessEnvironment environment = homebrewEnvironment(base);
    EXPECT_EQ(environment.value(u"PATH"_s), u"/somewhere"_s);
    for (const QString &name :
         {u"HOMEBREW_NO_INSTALL_CLEANUP"_s, u"HOMEBREW_NO_ENV_HINTS"_s, u"HOMEBREW_NO_AUTO_UPDATE"_s})
        EXPECT_EQ(environment.value(name), u"1"_s) << name.toStdString();
    EXPECT_EQ(environment.keys().size(), 4);
}

TEST(HomebrewOutput, SupervisedResultSaysWhyTheRunWasStopped)
{
    using namespace std::chrono_literals;
    const CLIResult cancelled{
        -1, u"==> Pouring\n"_s, u"Warning: slow\nCancelled."_s, RunEnding::Cancelled, {}};
    const CLIResult cancelledQuietly{-1, {}, u"Cancelled."_s, RunEnding::Cancelled, {}};
    const CLIResult exited{1, {}, u"Error: no bottle\n"_s, RunEnding::Exited, {}};
    struct Case {
        const char *what;
        CLIResult result;
        HomebrewStop stop;
        std::chrono::seconds limit;
        CLIResult expected;
    };
    const QList<Case> cases{
        {"done",
         cancelled,
         HomebrewStop::Done,
         300s,
         {0, u"==> Pouring\n"_s, u"Warning: slow\n"_s, RunEnding::Exited, {}}},
        {"done, nothing on stderr",
         cancelledQuietly,
         HomebrewStop::Done,
         300s,
         {0, {}, {}, RunEnding::Exited, {}}},
        {"time limit",
         cancelled,
         HomebrewStop::TimeLimit,
         300s,
         {-1, u"==> Pouring\n"_s, u"Warning: slow\nTimed out after 300 s."_s, RunEnding::TimedOut, {}}},
        {"time limit in use",
         cancelledQuietly,
         HomebrewStop::TimeLimit,
         45s,
         {-1, {}, u"Timed out after 45 s."_s, RunEnding::TimedOut, {}}},
        // Ended by itself before the cancellation reached it: as it ended.
        {"exited before the stop", exited, HomebrewStop::TimeLimit, 300s, exited},
        {"exited before the stop, done", exited, HomebrewStop::Done, 300s, exited},
        {"not stopped", cancelled, HomebrewStop::NotStopped, 300s, cancelled},
    };
    for (const Case &c : cases)
        EXPECT_EQ(supervisedHomebrewResult(c.result, c.stop, c.limit), c.expected) << c.what;
}

} // namespace
