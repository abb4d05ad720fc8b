// The build history across a restart, the builder's life and the Rosetta fix, against the
// stand-in tool.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/SimEnvironment.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"
#include "support/WatchedToolRunner.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// Runs builds and builder commands through the view model against a simulated tool, then checks
// the history file, the builder's status and the command lines that went out. Each call of
// `window()` makes a new view model over the same home folder, so a second one stands for a
// relaunch and sees just what the first wrote to disk. The `watched` runner is shared by these
// models, so its command lines span such restarts. Faults are switched on through variables of the
// simulator and must be cleared before a step that is meant to succeed.
class BuildHistoryAndBuilder : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString();
        sim.setVariable("CONTAINER_SIM_BUILD_DELAY_MS", u"0"_s);
        QDir().mkpath(home.path() + u"/ctx"_s);
        QFile f(home.path() + u"/ctx/Dockerfile"_s);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The RUN line's text is looked for later in the saved log of the successful build.
        f.write("FROM alpine:3.20\nRUN echo compiled\n");
    }

    std::unique_ptr<ContainerViewModel> window()
    {
        return std::make_unique<ContainerViewModel>(
            ViewModelServices{watched, std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr});
    }

    // Sets each option the history has to bring back: two tags, a build argument, no cache and a
    // secret. The secret's id, `token`, differs from its variable, BUILD_TOKEN_VAR, so a test can
    // tell which of the two was saved.
    BuildRequest request()
    {
        BuildRequest request;
        request.contextFolder = home.path() + u"/ctx"_s;
        request.tags = {u"web"_s, u"web:2"_s};
        request.buildArguments = {u"MODE=fast"_s};
        request.noCache = true;
        request.secrets = {{u"token"_s, u"BUILD_TOKEN_VAR"_s, QString()}};
        return request;
    }

    // Searches from the end, so a rebuild is found rather than the build before it. The space in
    // the prefix keeps out lines such as `builder delete --force`. Gives an empty string when no
    // build has run.
    QString buildLine() const
    {
        const QStringList lines = watched->commandLines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->startsWith(u"build "_s))
                return *it;
        }
        return {};
    }

    // `sim` is built from `home`, so `home` has to be declared first; it is then also destroyed
    // after `sim`.
    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    std::shared_ptr<test::WatchedToolRunner> watched = std::make_shared<test::WatchedToolRunner>(
        std::make_shared<ContainerCLI>(QStringList{test::simToolPath()}));
};

TEST_F(BuildHistoryAndBuilder, BuildsSurviveARestartAndRebuildWithTheSameSettings)
{
    // Two variables, because the first build reads its secret from BUILD_TOKEN_VAR while the
    // rebuild, which knows only the id, names `token` as the variable.
    sim.setVariable("BUILD_TOKEN_VAR", u"value-1"_s);
    sim.setVariable("token", u"value-2"_s);
    {
        auto model = window();
        test::await(model->buildArea().build(request()));
        ASSERT_EQ(model->buildArea().outcome(), BuildOutcome::Succeeded)
            << model->buildArea().rawLog().toStdString();
        // Makes the second build exit with 1 and gives its log a text to look for. The fault is
        // cleared right after, or the rebuild further down would fail too.
        sim.setVariable("CONTAINER_SIM_FAULTS", uR"({"build": {"exit": 1, "stderr": "Error: boom\n"}})"_s);
        BuildRequest failing = request();
        failing.tags = {u"other"_s};
        test::await(model->buildArea().build(failing));
        sim.setVariable("CONTAINER_SIM_FAULTS", QString());
        // Lets list reloads finish before the block ends and destroys the model.
        test::settleListReloads(*model);
    }
    const QString file = home.dataHome() + u"/Moorline/build-history.json"_s;
    ASSERT_TRUE(QFile::exists(file));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("BUILD_TOKEN_VAR")) << "secrets are kept by id only";

    auto model = window(); // a new launch reads the file again
    const QList<BuildRecord> records = model->buildHistory().records();
    // Stops the test here on a wrong count, since `at(0)` and `at(1)` below need both records.
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0).request.tags, QStringList{u"other"_s}) << "newest first";
    EXPECT_EQ(records.at(0).outcome, BuildOutcome::Failed);
    EXPECT_TRUE(records.at(0).log.contains(u"Error: boom"_s));
    // Refers into the local list `records`, not the live history, so it stays valid when the
    // rebuild adds a third record.
    const BuildRecord &first = records.at(1);
    EXPECT_EQ(first.outcome, BuildOutcome::Succeeded);
    EXPECT_EQ(first.request.tags, (QStringList{u"web"_s, u"web:2"_s}));
    EXPECT_EQ(first.request.buildArguments, QStringList{u"MODE=fast"_s});
    EXPECT_TRUE(first.request.noCache);
    EXPECT_TRUE(first.log.contains(u"RUN echo compiled"_s));
    EXPECT_TRUE(first.started.isValid());

    test::await(model->buildArea().build(BuildHistory::rebuildRequest(first)));
    EXPECT_EQ(model->buildArea().outcome(), BuildOutcome::Succeeded);
    // The variable's name was not saved, so the id takes its place: `id=token,env=token`. The
    // other options must match the first request, with both tags in their order.
    EXPECT_TRUE(buildLine().contains(u"--tag web --tag web:2 --build-arg MODE=fast --no-cache "
                                     "--secret id=token,env=token -- "_s))
        << buildLine().toStdString();
    EXPECT_EQ(model->buildHistory().records().size(), 3);

    // Takes out the two records loaded from the file by their ids; of three, the rebuild's own is
    // left.
    model->buildHistory().remove({records.at(0).id, records.at(1).id});
    EXPECT_EQ(model->buildHistory().records().size(), 1);
    test::settleListReloads(*model);
    // A temporary third model reads the file anew, so the count comes from disk and not from the
    // memory of `model`.
    EXPECT_EQ(window()->buildHistory().records().size(), 1) << "a delete is written through";
    model->buildHistory().clear();
    EXPECT_TRUE(window()->buildHistory().records().isEmpty());
}

TEST_F(BuildHistoryAndBuilder, TheOldestBuildsGoBeyondTheLimitAndTheHistorySaysSo)
{
    const QString path = home.path() + u"/history.json"_s;
    BuildHistory history(path, nullptr);
    BuildRecord record;
    record.request.contextFolder = u"/ctx"_s;
    // Tags run from 0 to maxBuilds + 1, two more than fit. Tags 0 and 1 are dropped, so the last
    // record, the oldest one kept, has tag 2.
    for (int i = 0; i < BuildHistory::maxBuilds + 2; ++i) {
        record.request.tags = {QString::number(i)};
        history.add(record);
    }
    EXPECT_EQ(history.records().size(), BuildHistory::maxBuilds);
    EXPECT_EQ(history.records().last().request.tags, QStringList{u"2"_s}) << "the two oldest went";
    EXPECT_TRUE(history.notice().startsWith(u"2 older builds dropped"_s)) << history.notice().toStdString();

    // Thirteen characters over the limit: ten more x than allowed, then END. Cutting at the end
    // instead of the front would lose the marker.
    record.log = QString(BuildHistory::maxLogChars + 10, u'x') + u"END"_s;
    history.add(record);
    EXPECT_TRUE(history.records().first().logShortened);
    EXPECT_TRUE(history.records().first().log.endsWith(u"END"_s)) << "the end of a log is what is kept";
    // A second history on the same path shows that the limit holds in the file too, after one more
    // build was added to a full history.
    EXPECT_EQ(BuildHistory(path, nullptr).records().size(), BuildHistory::maxBuilds);
}

TEST_F(BuildHistoryAndBuilder, AnUnreadableFileIsPutAsideWithAMessage)
{
    // Needed here only for its console, where the history reports the failed read.
    auto model = window();
    const QString path = home.path() + u"/broken.json"_s;
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    // Closing writes the buffered text out, so the history finds the broken content when its
    // constructor reads the path.
    broken.close();
    BuildHistory history(path, &model->console());
    EXPECT_TRUE(history.records().isEmpty());
    EXPECT_TRUE(model->console().lastError().contains(u"could not be read"_s));
    QFile aside(path + u".unreadable"_s);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "{ not json") << "what the file held is not lost";
}

TEST_F(BuildHistoryAndBuilder, TheBuilderStartsStopsAndIsDeleted)
{
    auto model = window();
    BuilderArea &builder = model->builderArea();
    // The status is asked for explicitly once; after that, start, stop and delete are expected to
    // bring it up to date themselves.
    test::await(builder.refreshStatus());
    EXPECT_FALSE(builder.status().exists);
    test::await(builder.start());
    EXPECT_TRUE(builder.status().exists);
    EXPECT_EQ(builder.status().state, u"running"_s);
    EXPECT_EQ(builder.status().cpus, u"2"_s);
    EXPECT_FALSE(builder.status().memory.isEmpty());
    EXPECT_EQ(builder.status().image, u"ghcr.io/apple/container-builder-shim/builder:0.13.1"_s);

    // The argument stands for `--force`. Without it the tool refuses a running builder, and the
    // status must still show it as existing.
    test::await(builder.deleteBuilder(false));
    EXPECT_TRUE(builder.status().exists) << "a running builder is not deleted without --force";
    EXPECT_TRUE(model->console().lastError().contains(u"not stopped"_s))
        << model->console().lastError().toStdString();
    test::await(builder.stop());
    EXPECT_TRUE(builder.status().isStopped());
    test::await(builder.deleteBuilder(false));
    EXPECT_FALSE(builder.status().exists);
    test::await(builder.start());
    // Started again so that the forced delete meets a running builder, the case refused above.
    test::await(builder.deleteBuilder(true));
    EXPECT_FALSE(builder.status().exists);
    test::settleListReloads(*model);
}

TEST_F(BuildHistoryAndBuilder, ARosettaFailureOffersTheFixThatRewritesConfigAndDeletesTheBuilder)
{
    auto model = window();
    BuilderArea &builder = model->builderArea();
    const QString config = home.path() + u"/.config/container/config.toml"_s;
    QDir().mkpath(home.path() + u"/.config/container"_s);
    // Comments, a neighbouring key and a second section surround the `rosetta` line, so a rewrite
    // that reformats or drops any of them fails the exact comparison below.
    const QByteArray before = "# mine\n[build]\ncpus = 4 # big\nrosetta = true\n\n[dns]\ndomain = \"test\"\n";
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    builder.setConfigPath(config);
    // The builder has to exist and run before the fix, or its deletion at the end would prove
    // nothing.
    test::await(builder.start());
    // The offer depends on what the failed build reports, so the fault carries an error text that
    // names rosetta.
    sim.setVariable(
        "CONTAINER_SIM_FAULTS",
        uR"({"build": {"exit": 1, "stderr": "Error: rosetta was requested but is not supported on this machine\n"}})"_s);
    test::await(model->buildArea().build(request()));
    EXPECT_TRUE(builder.rosettaFixOffered());
    sim.setVariable("CONTAINER_SIM_FAULTS", QString());

    test::await(builder.turnOffRosetta());
    QFile after(config);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Compares the whole file: only `true` has become `false`, and each other byte is as before.
    EXPECT_EQ(after.readAll(),
              "# mine\n[build]\ncpus = 4 # big\nrosetta = false\n\n[dns]\ndomain = \"test\"\n");
    // Part of the copy's name varies, hence the pattern. Exactly one copy may exist, and it must
    // hold the text from before the change.
    const QStringList copies =
        QDir(home.path() + u"/.config/container"_s).entryList({u"config.toml.*.bak"_s});
    ASSERT_EQ(copies.size(), 1);
    QFile copy(home.path() + u"/.config/container/"_s + copies.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), before);
    // Forced, because the builder is still running when the fix deletes it.
    EXPECT_TRUE(watched->commandLines().contains(u"builder delete --force"_s));
    EXPECT_FALSE(builder.status().exists);
    EXPECT_FALSE(builder.rosettaFixOffered());
    test::settleListReloads(*model);
}

} // namespace
