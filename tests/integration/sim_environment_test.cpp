// The stand-in tool's demo state as fixtures get it, and a seed that fails saying why
// instead of leaving the test an empty state.
#include "cli/ContainerCLI.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using ::testing::HasSubstr;

TEST(SimEnvironmentSeed, TheDemoStateIsInPlaceOrTheFailureSaysWhy)
{
    {
        test::TempHome home;
        test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
        ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString();
        ContainerCLI tool(QStringList{test::simToolPath()});
        const QStringList list{u"list"_s, u"--all"_s, u"--format"_s, u"json"_s};
        const CLIResult listed = test::await(tool.run(list));
        EXPECT_EQ(listed.exitCode, 0);
        EXPECT_THAT(listed.stdout.toStdString(), HasSubstr("\"web\""));
    }
    {
        test::TempHome home;
        QFile blocker(home.path() + u"/app-root"_s); // a file where the data folder goes
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
        EXPECT_FALSE(sim.isReady());
        EXPECT_THAT(sim.failure().toStdString(), HasSubstr("container sim seed-demo exited with"));
    }
}
