// Builds against the stand-in tool: steps as they stream in, the image listed at once, a
// failing step, cancel, and secrets that stay out of everything the app keeps.
#include "cli/ContainerCLI.h"
#include "state/build/BuildArea.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/SecretSearch.h"
#include "support/SimEnvironment.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"
#include "support/WatchedToolRunner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

const QString secretValue = u"s3cret-build-token-39"_s;

class Builds : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString();
        sim.setVariable("CONTAINER_SIM_BUILD_DELAY_MS", u"0"_s);
    }
    void TearDown() override { test::settleListReloads(model); }

    QString context(const QByteArray &dockerfile)
    {
        const QString dir = home.path() + u"/ctx"_s;
        QDir().mkpath(dir);
        QFile f(dir + u"/Dockerfile"_s);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dockerfile);
        return dir;
    }

    bool imageListed(const QString &reference)
    {
        for (const ImageListItem &image : model.imageArea().images()) {
            if (image.reference == reference || image.reference.endsWith(u"/library/"_s + reference))
                return true;
        }
        return false;
    }

    QString buildCommandLine() const
    {
        for (const QString &line : watched->commandLines()) {
            if (line.startsWith(u"build "_s))
                return line;
        }
        return {};
    }

    QStringList placesHolding(const QString &text)
    {
        return test::placesHolding(text, *watched, console, home);
    }

    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    std::shared_ptr<test::WatchedToolRunner> watched = std::make_shared<test::WatchedToolRunner>(
        std::make_shared<ContainerCLI>(QStringList{test::simToolPath()}));
    ContainerViewModel model{
        ViewModelServices{watched, std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr}};
    CommandConsole &console = model.console();
    BuildArea &builds = model.buildArea();
};

TEST_F(Builds, ABuildStreamsItsStepsAndListsTheImageAtOnce)
{
    BuildRequest request;
    request.contextFolder = context("FROM alpine:3.20\nRUN echo compiled\nCMD [\"/app\"]\n");
    request.tags = {u"web"_s};
    int updates = 0;
    QObject::connect(&builds, &BuildArea::progressChanged, &builds, [&] { ++updates; });
    test::await(builds.build(request));
    EXPECT_EQ(builds.outcome(), BuildOutcome::Succeeded) << builds.rawLog().toStdString();
    EXPECT_GE(updates, 2);
    EXPECT_TRUE(buildCommandLine().startsWith(u"build --progress plain --tag web -- "_s))
        << watched->commandLines().join(u'\n').toStdString();
    const QList<BuildStep> &steps = builds.progress().steps();
    ASSERT_FALSE(steps.isEmpty());
    const auto run = std::find_if(steps.begin(), steps.end(),
                                  [](const BuildStep &s) { return s.name == u"[2/2] RUN echo compiled"_s; });
    ASSERT_NE(run, steps.end());
    EXPECT_EQ(run->state, BuildStepState::Done);
    EXPECT_EQ(run->output, QStringList{u"compiled"_s});
    EXPECT_EQ(builds.builtTags(), QStringList{u"web:latest"_s});
    EXPECT_TRUE(imageListed(u"web:latest"_s)) << "the list is read again after the build";
    EXPECT_EQ(console.lastError(), u"Built web:latest"_s);
}

TEST_F(Builds, AFailingStepIsAFailureAndCancelIsNot)
{
    BuildRequest request;
    request.contextFolder = context("FROM alpine:3.20\nRUN exit 3\n");
    test::await(builds.build(request));
    EXPECT_EQ(builds.outcome(), BuildOutcome::Failed);
    const qsizetype failed = builds.progress().failedStep();
    ASSERT_GE(failed, 0);
    EXPECT_EQ(builds.progress().steps().at(failed).name, u"[2/2] RUN exit 3"_s);
    EXPECT_TRUE(builds.progress().errorLine().startsWith(u"unknown: \"failed to solve: process"_s));

    sim.setVariable("CONTAINER_SIM_BUILD_DELAY_MS", u"400"_s);
    request.contextFolder = context("FROM alpine:3.20\nRUN echo a\nRUN echo b\nRUN echo c\nRUN echo d\n");
    bool cancelled = false;
    QObject::connect(&builds, &BuildArea::progressChanged, &builds, [&] {
        if (!cancelled && builds.rawLog().contains(u"\n#3 "_s)) {
            cancelled = true;
            builds.cancel();
        }
    });
    test::await(builds.build(request));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(builds.outcome(), BuildOutcome::Cancelled) << builds.rawLog().toStdString();
    EXPECT_TRUE(builds.rawLog().contains(u"Error: interrupted: \"exiting on signal 2\""_s))
        << "one SIGINT, answered by the tool itself";
    for (const BuildStep &step : builds.progress().steps())
        EXPECT_NE(step.state, BuildStepState::Running) << step.name.toStdString();
    EXPECT_FALSE(builds.isBuilding());
    EXPECT_EQ(console.lastError(), u"Build cancelled."_s);
}

TEST_F(Builds, SecretsAreNamedNeverHeld)
{
    sim.setVariable("BUILD_TOKEN_39", secretValue);
    QFile file(home.path() + u"/token.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("file-held-value");
    file.close();
    BuildRequest request;
    request.contextFolder = context("FROM alpine:3.20\nRUN echo hi\n");
    request.secrets = {BuildSecret{u"token"_s, u"BUILD_TOKEN_39"_s, {}},
                       BuildSecret{u"npmrc"_s, {}, file.fileName()}};
    test::await(builds.build(request));
    EXPECT_EQ(builds.outcome(), BuildOutcome::Succeeded) << builds.rawLog().toStdString();
    EXPECT_TRUE(
        buildCommandLine().contains(u"--secret id=token,env=BUILD_TOKEN_39 --secret id=npmrc,src="_s));
    EXPECT_EQ(placesHolding(secretValue), QStringList());
    EXPECT_EQ(placesHolding(u"file-held-value"_s), QStringList{u"file: "_s + file.fileName()});
}

} // namespace
