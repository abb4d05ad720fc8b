// The runner, the records and the view model driven end to end against the
// stand-in container tool, in both of its output shapes.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

class AgainstSim : public ::testing::Test {
  protected:
    void SetUp() override { makeModel(); }
    void TearDown() override
    {
        if (model)
            test::settleListReloads(*model);
    }
    // A new window's state over the stand-in tool.
    void makeModel()
    {
        model = std::make_unique<ContainerViewModel>(ViewModelServices{runner, clock, Endpoints{}, nullptr});
    }
    CLIResult tool(const QStringList &args) { return await(runner->run(args)); }

    // A running service with a kernel, web running (ports and a bind mount), db stopped.
    void seedTwoContainers()
    {
        ASSERT_EQ(tool({u"system"_s, u"start"_s, u"--disable-kernel-install"_s}).exitCode, 0);
        test::setSimKernel(*runner, home.path());
        if (HasFatalFailure())
            return;
        const CLIResult web = tool({u"run"_s, u"-d"_s, u"--name"_s, u"web"_s, u"-p"_s, u"8080:80"_s, u"-v"_s,
                                    home.path() + u":/data"_s, u"nginx"_s});
        ASSERT_EQ(web.exitCode, 0) << web.stderr.toStdString();
        ASSERT_EQ(tool({u"run"_s, u"-d"_s, u"--name"_s, u"db"_s, u"redis:7"_s}).exitCode, 0);
        ASSERT_EQ(tool({u"stop"_s, u"db"_s}).exitCode, 0);
    }

    test::TempHome home;
    test::SimEnvironment sim{home}; // also undoes the faults and shapes a test sets
    QString appRoot = sim.appRoot();
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::unique_ptr<ContainerViewModel> model;
};

const ContainerListItem *findContainer(const QList<ContainerListItem> &list, const QString &name)
{
    for (const ContainerListItem &item : list) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

} // namespace

TEST_F(AgainstSim, RefreshAllReadsEveryListInBothShapes)
{
    seedTwoContainers();
    for (const char *legacy : {"0", "1"}) {
        SCOPED_TRACE(legacy);
        qputenv("CONTAINER_SIM_LEGACY", legacy);
        makeModel();
        await(model->refreshAll());
        EXPECT_TRUE(model->serviceArea().isServiceRunning());
        EXPECT_FALSE(model->isLoading());

        ASSERT_EQ(model->containerArea().containers().size(), 2);
        const ContainerListItem *web = findContainer(model->containerArea().containers(), u"web"_s);
        const ContainerListItem *db = findContainer(model->containerArea().containers(), u"db"_s);
        ASSERT_TRUE(web && db);
        EXPECT_EQ(web->id, u"web"_s);
        EXPECT_EQ(web->state, u"running"_s);
        EXPECT_EQ(db->state, u"stopped"_s);
        EXPECT_EQ(web->image, u"docker.io/library/nginx:latest"_s);
        EXPECT_EQ(web->portsText(), u"8080:80"_s);
        ASSERT_EQ(web->portLinks().size(), 1);
        EXPECT_EQ(web->portLinks().first().url.port(), 8080);

        ASSERT_GE(model->imageArea().images().size(), 2);
        for (const ImageListItem &image : model->imageArea().images()) {
            EXPECT_TRUE(image.reference.startsWith(u"docker.io/library/"_s)) << image.reference.toStdString();
            EXPECT_FALSE(image.size.isEmpty());
        }
        ASSERT_FALSE(model->networkArea().networks().isEmpty());
        EXPECT_EQ(model->networkArea().networks().first().name, u"default"_s);
    }
    EXPECT_EQ(model->settings().lastRunningContainers(), QSet<QString>{u"web"_s});
}

TEST_F(AgainstSim, FaultsNeverBecomeSuccessAndLeaveListsAlone)
{
    seedTwoContainers();
    await(model->containerArea().refreshContainers(ReloadRecording::Silent,
                                                   RunningContainers::LeaveRemembered));
    ASSERT_EQ(model->containerArea().containers().size(), 2);

    struct Case {
        const char *fault;
        qint32 exitCode;
    };
    const Case cases[] = {
        {R"({"list": {"exit": 3, "stderr": "Error: injected"}})", 3},
        {R"({"list": {"invalidUtf8": true}})", 0},
        {R"({"list": {"stdout": "{\"not\": \"an array\"}"}})", 0},
        {R"({"list": {"signal": 9}})", 128 + 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        qputenv("CONTAINER_SIM_FAULTS", c.fault);
        const CLIResult direct = tool({u"list"_s, u"--all"_s, u"--format"_s, u"json"_s});
        EXPECT_EQ(direct.exitCode, c.exitCode);
        await(model->containerArea().refreshContainers(ReloadRecording::Shown,
                                                       RunningContainers::LeaveRemembered));
        EXPECT_EQ(model->containerArea().containers().size(), 2);
        EXPECT_EQ(model->console().lastCommand(), u"container list --all --format json"_s);
    }
    qunsetenv("CONTAINER_SIM_FAULTS");
}

TEST_F(AgainstSim, LargeListOutputIsReadWhole)
{
    seedTwoContainers();
    qputenv("CONTAINER_SIM_FAULTS", R"({"logs": {"stdoutMB": 20}})");
    const CLIResult result = tool({u"logs"_s, u"web"_s});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_GE(result.stdout.size(), 20 * 1000 * 1000);
}

TEST_F(AgainstSim, ServiceDownIsReportedAndStartBringsItBack)
{
    seedTwoContainers();
    await(model->serviceArea().stopService());
    EXPECT_FALSE(model->serviceArea().isServiceRunning());
    EXPECT_TRUE(model->console().lastOutput().endsWith(u"Service stopped."_s));

    await(
        model->containerArea().refreshContainers(ReloadRecording::Shown, RunningContainers::LeaveRemembered));
    EXPECT_TRUE(
        model->console().lastError().startsWith(u"The container system is not running or not reachable."_s))
        << model->console().lastError().toStdString();

    EXPECT_TRUE(await(model->serviceArea().startService()));
    EXPECT_TRUE(model->serviceArea().isServiceRunning());
    EXPECT_TRUE(model->console().lastOutput().endsWith(u"Service started."_s));
}

TEST_F(AgainstSim, FirstLoadStartsRememberedAutoStartContainers)
{
    seedTwoContainers();
    // web and db should start at launch; only db was running when the app last looked, and
    // the container "gone" has been deleted since.
    model->settings().setAutoStartContainers({u"web"_s, u"db"_s, u"gone"_s});
    model->settings().setLastRunningContainers({u"db"_s});
    tool({u"stop"_s, u"web"_s});

    await(model->initialLoad());
    ASSERT_TRUE(findContainer(model->containerArea().containers(), u"db"_s));
    EXPECT_EQ(findContainer(model->containerArea().containers(), u"db"_s)->state, u"running"_s);
    EXPECT_FALSE(model->networkArea().networks().isEmpty());
    EXPECT_EQ(findContainer(model->containerArea().containers(), u"web"_s)->state, u"stopped"_s);
    EXPECT_EQ(model->settings().autoStartContainers(), (QSet<QString>{u"web"_s, u"db"_s}));

    // The rows are the tool's, each once (the tool lists them in no fixed order).
    QStringList listed;
    for (const ContainerListItem &row : model->containerArea().containers())
        listed.append(row.id);
    QStringList toolIds = tool({u"list"_s, u"--all"_s, u"-q"_s}).stdout.split(u'\n', Qt::SkipEmptyParts);
    listed.sort();
    toolIds.sort();
    EXPECT_EQ(listed, toolIds);
    EXPECT_EQ(model->settings().lastRunningContainers(), QSet<QString>{u"db"_s});
}

TEST_F(AgainstSim, DeletingAContainerRemovesItsOrphanedScript)
{
    seedTwoContainers();
    std::optional<ProtectedScript> webHold =
        model->entrypointScripts().writeEntrypointScript(u"docker.io/library/httpd:2.4"_s);
    std::optional<ProtectedScript> otherHold =
        model->entrypointScripts().writeEntrypointScript(u"docker.io/library/alpine:3.20"_s);
    ASSERT_TRUE(webHold && otherHold);
    const QString webScript = webHold->path();
    const QString otherScript = otherHold->path();
    // Each run mounts its script, then lets the protection go.
    const auto run = [&](const QString &name, std::optional<ProtectedScript> &hold, const QString &image) {
        const CLIResult result = tool({u"run"_s, u"-d"_s, u"--name"_s, name, u"-v"_s,
                                       hold->path() + u":/usr/local/bin/entrypoint.sh"_s, image});
        hold.reset();
        return result.exitCode;
    };
    ASSERT_EQ(run(u"site"_s, webHold, u"httpd:2.4"_s), 0);
    ASSERT_EQ(run(u"tools"_s, otherHold, u"alpine:3.20"_s), 0);

    await(model->containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::Remember));
    EXPECT_TRUE(QFile::exists(webScript));
    EXPECT_TRUE(QFile::exists(otherScript));

    ASSERT_EQ(tool({u"delete"_s, u"--force"_s, u"site"_s}).exitCode, 0);
    await(model->containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::Remember));
    EXPECT_FALSE(QFile::exists(webScript));
    EXPECT_TRUE(QFile::exists(otherScript));
}

TEST_F(AgainstSim, ProbeAndPatchTheImageEntrypoint)
{
    seedTwoContainers();
    const auto patched = await(model->entrypointScripts().createPatchedEntrypointScript(u"php:8.3-apache"_s));
    ASSERT_TRUE(patched) << model->console().lastError().toStdString();
    QFile file(patched->path());
    file.open(QIODevice::ReadOnly);
    const QString script = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(script.startsWith(u"#!"_s));
    EXPECT_FALSE(script.toLower().contains(u"chown"_s));
    EXPECT_TRUE(script.contains(u"apache2-foreground"_s));

    EXPECT_FALSE(await(model->entrypointScripts().createPatchedEntrypointScript(u"alpine:3.20"_s)));
    EXPECT_EQ(model->console().lastError(), u"No entrypoint script found."_s);
}

TEST_F(AgainstSim, SnapshotsOfTheToolsDataFolder)
{
    seedTwoContainers();
    QSignalSpy measured(&model->snapshotArea(), &SnapshotsArea::snapshotSizesApplied);
    model->snapshotArea().refreshSnapshots();
    EXPECT_FALSE(model->snapshotArea().snapshots().isEmpty());
    ASSERT_TRUE(measured.wait());
    for (const SnapshotItem &item : model->snapshotArea().snapshots()) {
        EXPECT_TRUE(item.path.startsWith(appRoot + u"/snapshots/"_s));
        EXPECT_NE(item.size, SnapshotItem::placeholderSize);
    }
}

TEST_F(AgainstSim, PullStreamsProgressAsItArrives)
{
    seedTwoContainers();
    qputenv("CONTAINER_SIM_PULL_DELAY_MS", "20");
    QStringList pieces;
    const CLIResult result = await(model->console().runStreamingCommand(
        {u"image"_s, u"pull"_s, u"alpine:3.20"_s}, u"container image pull alpine:3.20"_s, {},
        [&](const QString &text) { pieces.append(text); }));
    EXPECT_EQ(result.exitCode, 0) << result.stderr.toStdString();
    EXPECT_GT(pieces.size(), 1); // the tool's progress lines came in several pieces
    EXPECT_EQ(pieces.join(QString()), result.stderr);
    EXPECT_EQ(model->console().logEntries().last().command, u"container image pull alpine:3.20"_s);
}

TEST_F(AgainstSim, StoppingAPullFromTheHeaderStopsThatPullOnly)
{
    seedTwoContainers();
    ImagesArea &images = model->imageArea();
    ToolActivity &activity = model->toolActivity();
    const auto logged = [&](const QString &reference) {
        for (const LogEntry &entry : model->console().logEntries()) {
            if (entry.command == u"container image pull "_s + reference)
                return std::optional(entry);
        }
        return std::optional<LogEntry>();
    };
    const auto listed = [&](const QString &reference) {
        const QList<ImageListItem> rows = images.images();
        return std::any_of(rows.cbegin(), rows.cend(),
                           [&](const ImageListItem &row) { return row.reference.endsWith(reference); });
    };

    // The first pull hangs between its progress lines; a second starts while it does.
    sim.setVariable("CONTAINER_SIM_PULL_DELAY_MS", u"20000"_s);
    QCoro::Task<> hung = images.pullImage(u"alpine:3.20"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return images.pullStatusText().startsWith(u"[1/2]"_s); }, 10000));
    sim.setVariable("CONTAINER_SIM_PULL_DELAY_MS", u"0"_s);
    QCoro::Task<> meanwhile = images.pullImage(u"postgres:16"_s);
    ASSERT_EQ(activity.oldestCommand(), u"container image pull alpine:3.20"_s);

    activity.cancelOldest(); // the header's stop button
    await(std::move(hung));
    await(std::move(meanwhile));
    ASSERT_TRUE(logged(u"alpine:3.20"_s) && logged(u"postgres:16"_s));
    EXPECT_TRUE(logged(u"alpine:3.20"_s)->error.contains(u"Cancelled."_s))
        << logged(u"alpine:3.20"_s)->error.toStdString();
    EXPECT_FALSE(logged(u"postgres:16"_s)->error.contains(u"Cancelled."_s))
        << logged(u"postgres:16"_s)->error.toStdString();
    EXPECT_TRUE(listed(u"postgres:16"_s));
    EXPECT_FALSE(listed(u"alpine:3.20"_s));

    // A pull started afterwards runs to its end.
    await(images.pullImage(u"httpd:2.4"_s));
    EXPECT_EQ(model->console().lastCommand(), u"container image pull httpd:2.4"_s);
    EXPECT_EQ(model->console().lastError(), QString());
    EXPECT_TRUE(listed(u"httpd:2.4"_s));
    EXPECT_FALSE(images.isPullingImage());

    // Stopping the pulls stops every one in progress.
    sim.setVariable("CONTAINER_SIM_PULL_DELAY_MS", u"20000"_s);
    const qsizetype before = model->console().logEntries().size();
    QCoro::Task<> one = images.pullImage(u"alpine:3.20"_s);
    QCoro::Task<> two = images.pullImage(u"redis:7"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return images.pullStatusText().startsWith(u"[1/2]"_s); }, 10000));
    images.cancelPull();
    await(std::move(one));
    await(std::move(two));
    const QList<LogEntry> pulls = model->console().logEntries().mid(before);
    ASSERT_EQ(pulls.size(), 2);
    for (const LogEntry &entry : pulls)
        EXPECT_TRUE(entry.error.contains(u"Cancelled."_s)) << entry.command.toStdString();
}
