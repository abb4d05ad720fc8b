// Refresh and service lifecycle against a fake tool: exact call sequences, failures and
// waits (the clock is shortened, nothing waits in real time).
#include "models/ResourceTableModels.h"
#include "state/system/SystemStatus.h"
#include "support/ModelFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;
using moorline::test::Reply;
using moorline::test::ToolTable;

namespace {

using ServiceAndRefresh = test::ModelOverFakeTool;

// `system status --format json` as the tool prints it.
const QByteArray statusRunning =
    R"({"apiServerAppName":"container-apiserver","apiServerBuild":"release","apiServerCommit":"0190097",)"
    R"("apiServerVersion":"container-apiserver version 1.2.2","appRoot":"\/x\/","installRoot":"\/usr\/local\/",)"
    R"("status":"running"})"
    "\n";
const Reply notRunning{
    1,
    R"({"apiServerAppName":"","apiServerBuild":"","apiServerCommit":"","apiServerVersion":"",)"
    R"("appRoot":"","installRoot":"","status":"unregistered"})"
    "\n",
    {}};
const QString status = u"system status --format json"_s;

} // namespace

TEST(SystemStatusReading, JsonTableAndOlderLines)
{
    struct Case {
        const char *what;
        QString out, err;
        SystemStatus expected;
    };
    const Case cases[] = {
        {"json, running", QString::fromUtf8(statusRunning), QString(), {true, u"/x/"_s}},
        {"json, unregistered", QString::fromUtf8(notRunning.stdout), QString(), {false, QString()}},
        {"json, not responding",
         uR"({"appRoot":"","status":"not running"})"_s,
         QString(),
         {false, QString()}},
        // A status that is no text is no JSON status: the table reading finds nothing.
        {"json without a status text", uR"({"status":1,"appRoot":"/y/"})"_s, QString(), {false, QString()}},
        {"table, running",
         u"FIELD              VALUE\nstatus             running\nappRoot            /Users/me/Library/"
         u"Application Support/com.apple.container/\ninstallRoot        /usr/local/\n"_s,
         QString(),
         {true, u"/Users/me/Library/Application Support/com.apple.container/"_s}},
        {"table, capitals", u"FIELD   VALUE\nSTATUS  Running\n"_s, QString(), {true, QString()}},
        {"pre-1.0 lines",
         u"apiserver is running\napplication data root: /data/root/\napplication install root: /usr/\n"_s,
         QString(),
         {true, u"/data/root/"_s}},
        {"running said on stderr", QString(), u"apiserver is running"_s, {true, QString()}},
        {"colon form", u"status: running"_s, QString(), {false, QString()}},
        {"status word in a longer row", u"statuses           running\n"_s, QString(), {false, QString()}},
        {"not running", u"apiserver is not running"_s, QString(), {false, QString()}},
        {"nothing", QString(), QString(), {false, QString()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readSystemStatus(c.out, c.err), c.expected) << c.what;
}

TEST_F(ServiceAndRefresh, StartThatNeverSeesTheServiceRunningTriesTwice)
{
    tool->setTable({{u"system start*"_s, {{1, "start 1\n", "launch 1\n"}, {1, "start 2\n", "launch 2\n"}}},
                    {status, {notRunning}}});
    EXPECT_FALSE(await(model.serviceArea().startService()));

    const QStringList calls = tool->calls();
    // The kernel is installed without a question on a terminal.
    const QString start = u"system start --enable-kernel-install"_s;
    EXPECT_EQ(calls.count(start), 2);
    EXPECT_EQ(calls.count(status), 24);
    EXPECT_EQ(calls.first(), start);
    EXPECT_EQ(calls.at(13), start); // after 12 polls
    // 24 half-second polls and the 2-second pause between the rounds.
    EXPECT_EQ(clock->totalRequested(), std::chrono::milliseconds(14000));
    EXPECT_FALSE(model.serviceArea().isServiceRunning());
    // The console keeps the second start run, its output as the tool wrote it.
    EXPECT_EQ(console.lastCommand(), u"container system start"_s);
    EXPECT_EQ(console.lastOutput(), u"start 2\n"_s);
    EXPECT_EQ(console.lastRawError(), u"launch 2\n"_s);
    EXPECT_EQ(console.lastError(), u"launch 2"_s);
    EXPECT_EQ(console.logEntries().size(), 2);
}

TEST_F(ServiceAndRefresh, StartThatSeesTheServiceRunning)
{
    // Running from the third status poll on.
    tool->setTable({{u"system start*"_s, {{0, {}, "Launching container-apiserver...\n"}}},
                    {status, {notRunning, notRunning, {0, statusRunning, {}}}}});
    EXPECT_TRUE(await(model.serviceArea().startService()));
    EXPECT_TRUE(model.serviceArea().isServiceRunning());
    EXPECT_EQ(tool->calls().count(status), 3);
    EXPECT_EQ(console.lastOutput(), u"Service started."_s);
    EXPECT_EQ(console.lastError(), QString());
    ASSERT_EQ(console.logEntries().size(), 2);
    EXPECT_EQ(console.logEntries().at(1).output, u"Service started."_s);
    EXPECT_EQ(console.logEntries().at(1).error, u"Launching container-apiserver...\n"_s);
}

TEST_F(ServiceAndRefresh, ToolWithoutTheKernelOptionIsStartedPlainly)
{
    tool->setTable(
        {{u"system start --enable-kernel-install"_s,
          {{64, {}, "Error: Unknown option '--enable-kernel-install'\nUsage: container system start\n"}}},
         {u"system start"_s, {{0, "started\n", {}}}},
         {status, {{0, statusRunning, {}}}}});
    EXPECT_TRUE(await(model.serviceArea().startService()));
    EXPECT_EQ(tool->calls(),
              (QStringList{u"system start --enable-kernel-install"_s, u"system start"_s, status}));
    // Only the run that counts is shown, under the command a user would type.
    EXPECT_EQ(console.lastCommand(), u"container system start"_s);
    EXPECT_EQ(console.lastOutput(), u"started\n\nService started."_s);
    EXPECT_EQ(console.logEntries().size(), 2);
}

// A tool that refuses the format option is asked plainly, and its table is read.
TEST_F(ServiceAndRefresh, StatusOfAToolWithoutTheFormatOptionIsReadFromItsTable)
{
    tool->setTable({{status, {{64, {}, "Error: Unknown option '--format'\n"}}},
                    {u"system status"_s,
                     {{0, "FIELD              VALUE\nstatus             running\n", {}},
                      {1, "apiserver is not running\n", {}}}}});
    await(model.serviceArea().checkServiceStatus());
    EXPECT_TRUE(model.serviceArea().isServiceRunning());
    await(model.serviceArea().checkServiceStatus());
    EXPECT_FALSE(model.serviceArea().isServiceRunning());
    EXPECT_EQ(tool->calls(), (QStringList{status, u"system status"_s, status, u"system status"_s}));
    EXPECT_TRUE(console.logEntries().isEmpty()); // information only
}

TEST_F(ServiceAndRefresh, WaitMakesAtLeastOneAttempt)
{
    tool->setTable({{u"*"_s, {{0, statusRunning, {}}, notRunning}}});
    await(model.serviceArea().checkServiceStatus());
    ASSERT_TRUE(model.serviceArea().isServiceRunning());
    EXPECT_FALSE(await(model.serviceArea().waitForServiceRunning(0)));
    EXPECT_EQ(tool->calls().size(), 2);
    EXPECT_EQ(clock->sleepCount(), 1);
    EXPECT_FALSE(model.serviceArea().isServiceRunning());
}

TEST_F(ServiceAndRefresh, StopAppendsServiceStoppedEvenOnFailure)
{
    tool->setTable({{u"system stop"_s, {{1, {}, "Error: stop failed\n"}, {0, "stopping service\n", {}}}},
                    {status, {{0, statusRunning, {}}}}});
    await(model.serviceArea().stopService());
    EXPECT_EQ(console.lastOutput(), u"Service stopped."_s);
    EXPECT_EQ(console.lastError(), u"Error: stop failed"_s);
    EXPECT_EQ(console.logEntries().size(), 2);
    EXPECT_EQ(console.logEntries().last().output, u"Service stopped."_s);
    EXPECT_TRUE(model.serviceArea().isServiceRunning()); // the status check after the stop
    EXPECT_EQ(tool->calls().mid(0, 2), (QStringList{u"system stop"_s, status}));

    await(model.serviceArea().stopService());
    EXPECT_EQ(console.lastOutput(), u"stopping service\n\nService stopped."_s);
}

TEST_F(ServiceAndRefresh, ListFailuresLeaveListsAlone)
{
    QSignalSpy changes(&model.volumeArea(), &VolumesArea::volumesChanged);
    tool->setTable(
        {{u"volume list --format json"_s,
          {{0, "[{\"configuration\":{\"name\":\"data\",\"driver\":\"local\"},\"id\":\"data\"}]\n", {}},
           {1, {}, "Error: boom\n"},
           {0, "{\"a\":1}", {}},
           {0, "plain text", {}},
           {0, "[{\"x\":1}] trailing", {}},
           {0, "[{\"id\":\"bad \xff\"}]", {}},
           {0, "[{\"configuration\":{\"name\":\"data\",\"driver\":\"local\"},\"id\":\"data\"}]", {}},
           {0, "[]", {}}}}});
    await(model.volumeArea().refreshVolumes(ReloadRecording::Silent));
    ASSERT_EQ(model.volumeArea().volumes().size(), 1);
    EXPECT_EQ(model.volumeArea().volumes().first().name, u"data"_s);

    for (int failure = 0; failure < 5; ++failure) {
        await(model.volumeArea().refreshVolumes(ReloadRecording::Silent));
        EXPECT_EQ(model.volumeArea().volumes().size(), 1) << failure;
    }
    EXPECT_TRUE(console.logEntries().isEmpty()); // nothing recorded without the flag

    await(model.volumeArea().refreshVolumes(ReloadRecording::Silent));
    EXPECT_EQ(changes.size(), 1); // the same list again notifies nobody

    await(model.volumeArea().refreshVolumes(ReloadRecording::Silent));
    EXPECT_TRUE(model.volumeArea().volumes().isEmpty());
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(ServiceAndRefresh, AListIsOutOfDateOnlyWhileTheServiceIsDownAndKeepsItsRows)
{
    const QByteArray xpc = "Error: interrupted: \"XPC connection error: Connection invalid\"\n";
    tool->setTable({{u"volume list *"_s,
                     {{0, "[{\"id\":\"data\"}]", {}},
                      {1, {}, xpc},
                      {1, {}, "Error: boom\n"}, // says nothing about the service
                      {0, "not a list", {}},    // but the service answered
                      {1, {}, "apiserver is not running\n"},
                      {0, "[]", {}}}}});
    VolumesArea &volumes = model.volumeArea();
    QSignalSpy changes(&volumes.listStatus(), &ListStatus::isOutOfDateChanged);
    const struct {
        bool outOfDate;
        qsizetype rows;
    } steps[] = {{false, 1}, {true, 1}, {true, 1}, {false, 1}, {true, 1}, {false, 0}};
    for (const auto &step : steps) {
        await(volumes.refreshVolumes(ReloadRecording::Silent));
        EXPECT_EQ(volumes.listStatus().isOutOfDate(), step.outOfDate) << changes.size();
        EXPECT_EQ(volumes.volumes().size(), step.rows) << changes.size();
    }
    EXPECT_EQ(changes.size(), 4);
}

TEST_F(ServiceAndRefresh, AnOlderReloadEndingLastDoesNotDecideTheListStatus)
{
    // The first reload is still running when the second fails; its success arrives last.
    ListStatus status;
    status.takeReloadOutcome(2, 1, u"XPC connection error"_s);
    status.takeReloadOutcome(1, 0, QString());
    EXPECT_TRUE(status.isOutOfDate());
    status.takeReloadOutcome(3, 0, QString());
    EXPECT_FALSE(status.isOutOfDate());
}

TEST_F(ServiceAndRefresh, EveryListIsReloadedAfterTheServiceStopsAndStarts)
{
    const QStringList lists{u"list --all --format json"_s, u"image list --format json"_s,
                            u"volume list --format json"_s, u"network list --format json"_s};
    ToolTable table{{status, {notRunning, {0, statusRunning, {}}}}};
    for (const QString &list : lists)
        table.append({list, {{1, {}, "Error: XPC connection error\n"}, {0, "[]", {}}}});
    tool->setTable(table);
    const QList<ListStatus *> statuses{&model.containerArea().listStatus(), &model.imageArea().listStatus(),
                                       &model.volumeArea().listStatus(), &model.networkArea().listStatus()};
    const auto all = [&](bool outOfDate) {
        return std::all_of(statuses.cbegin(), statuses.cend(),
                           [outOfDate](ListStatus *status) { return status->isOutOfDate() == outOfDate; });
    };
    await(model.serviceArea().stopService());
    ASSERT_TRUE(QTest::qWaitFor([&] { return all(true); }, 10000));
    EXPECT_EQ(tool->calls().mid(2), lists);

    const qsizetype before = tool->calls().size();
    EXPECT_TRUE(await(model.serviceArea().startService()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return all(false); }, 10000));
    EXPECT_EQ(tool->calls().mid(before + 2), lists); // after the start and its status check
    // The containers stopped with the service stay remembered for the next launch.
    EXPECT_FALSE(model.settings().lastRunningContainers().has_value());
}

TEST_F(ServiceAndRefresh, RecordedReloadShowsFailureButKeepsRawError)
{
    console.record({u"earlier"_s, QString(), u"earlier"_s, QString()});
    tool->setTable(
        {{u"image list *"_s, {{1, {}, "Error: interrupted: \"XPC connection error: Connection invalid\"\n"}}},
         {u"network list *"_s,
          {{0, "[{\"id\":\"default\",\"configuration\":{\"name\":\"default\"}}]", {}}}}});
    await(model.imageArea().refreshImages(ReloadRecording::Shown));
    EXPECT_EQ(console.lastCommand(), u"container image list --format json"_s);
    EXPECT_TRUE(console.lastError().startsWith(u"The container system is not running"_s));
    EXPECT_EQ(console.lastRawError(), u"earlier"_s);
    ASSERT_EQ(console.logEntries().size(), 2);
    EXPECT_TRUE(console.logEntries().last().error.contains(u"XPC connection error"_s));

    await(model.networkArea().refreshNetworks(ReloadRecording::Shown));
    EXPECT_EQ(console.lastCommand(), u"container network list --format json"_s);
    EXPECT_EQ(console.lastOutput(),
              u"[\n    {\n        \"configuration\": {\n            \"name\": \"default\"\n"
              u"        },\n        \"id\": \"default\"\n    }\n]"_s); // pretty-printed
    EXPECT_EQ(console.lastError(), QString());
    EXPECT_EQ(model.networkArea().networks().size(), 1);
}

TEST_F(ServiceAndRefresh, ContainerReloadRemembersRunningContainersForTheNextLaunch)
{
    tool->setTable(
        {{u"list *"_s,
          {{0,
            "[{\"id\":\"web\",\"status\":{\"state\":\"Running\"}},{\"id\":\"db\",\"status\":\"stopped\"},"
            "{\"id\":\"abc\",\"state\":\"running\"},{\"id\":\"db\",\"status\":\"stopped\"},"
            "{\"id\":\"x\",\"state\":\"RUNNING (healthy)\"}]",
            {}}}}});
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    EXPECT_EQ(model.containerArea().containers().size(), 5); // the tool's order, no de-duplication
    EXPECT_FALSE(model.settings().lastRunningContainers());

    await(model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::Remember));
    EXPECT_EQ(tool->calls().size(), 2);
    // Written for the next launch: a new settings object reads it back from the store.
    EXPECT_EQ(Settings().lastRunningContainers(), (QSet<QString>{u"web"_s, u"abc"_s, u"x"_s}));
}

// A reload works out the table's rows on its worker; the table merges them in and shows what it
// would have worked out itself, also when a later reload changes one row.
TEST_F(ServiceAndRefresh, ReloadsPrepareTheTablesRows)
{
    ContainersTableModel table;
    table.prepareWith(model.containerArea().listPreparation());
    QObject::connect(&model.containerArea(), &ContainersArea::containersChanged, &table,
                     [&] { table.setRows(model.containerArea().containers()); });
    const QByteArray before =
        R"([{"id":"web","status":"running","configuration":{"image":{"reference":"nginx"},)"
        R"("publishedPorts":[{"hostPort":8080,"containerPort":80}]}},{"id":"db","status":"stopped"}])";
    const QByteArray after =
        R"([{"id":"web","status":"stopped","configuration":{"image":{"reference":"nginx"},)"
        R"("publishedPorts":[{"hostPort":8080,"containerPort":80}]}},{"id":"db","status":"stopped"}])";
    tool->setTable({{u"list *"_s, {{0, before, {}}, {0, after, {}}}}});
    for (const char *step : {"first", "one state changed"}) {
        SCOPED_TRACE(step);
        const QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
        await(model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                      RunningContainers::LeaveRemembered));
        const QList<ContainerListItem> shown = model.containerArea().containers();
        EXPECT_TRUE(table.isPrepared(shown));
        const QList<ContainerListItem> copy(shown.cbegin(), shown.cend()); // equal, not shared
        EXPECT_FALSE(table.isPrepared(copy));
        ContainersTableModel worked; // bound to no list: works its rows out itself
        EXPECT_FALSE(worked.isPrepared(shown));
        worked.setRows(copy);
        ASSERT_EQ(table.rowCount(), 2);
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < ContainersTableModel::ColumnCount; ++column)
                EXPECT_EQ(table.index(row, column).data(), worked.index(row, column).data()) << row << column;
        for (const ContainerListItem &item : shown)
            EXPECT_EQ(table.recordAt(table.rowOf(item.id)), item);
        EXPECT_EQ(changed.size(), std::strcmp(step, "first") == 0 ? 0 : 1);
    }
}

// Each remembering reload compares the running containers with what the file holds: the file
// is written only when they differ.
TEST_F(ServiceAndRefresh, RememberingReloadsWriteTheSettingsOnlyWhenTheRunningSetChanges)
{
    const QByteArray webRunning = R"([{"id":"web","status":"running"},{"id":"db","status":"stopped"}])";
    const QByteArray bothRunning = R"([{"id":"web","status":"running"},{"id":"db","status":"running"}])";
    tool->setTable({{u"list *"_s,
                     {{0, webRunning, {}},
                      {0, webRunning, {}},
                      {0, webRunning, {}},
                      {0, bothRunning, {}},
                      {0, bothRunning, {}}}}});
    QSignalSpy writes(&model.settings(), &Settings::written);
    QList<qsizetype> writesAfterEach;
    for (int i = 0; i < 5; ++i) {
        await(model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::Remember));
        writesAfterEach.append(writes.size());
    }
    EXPECT_EQ(writesAfterEach, (QList<qsizetype>{1, 1, 1, 2, 2}));
    EXPECT_EQ(Settings().lastRunningContainers(), (QSet<QString>{u"web"_s, u"db"_s}));
}

TEST_F(ServiceAndRefresh, SettersGivenWhatIsStoredWriteNothing)
{
    Settings &settings = model.settings();
    const std::pair<const char *, std::function<void()>> setters[] = {
        {"last running",
         [&] {
             settings.setLastRunningContainers({u"web"_s, u"db"_s});
         }},
        {"auto-start", [&] { settings.setAutoStartContainers({u"web"_s}); }},
        {"empty auto-start", [&] { settings.setAutoStartContainers({}); }},
        {"kernel", [&] { settings.setKernelBinaryPath(u"/k/vmlinux"_s); }},
        {"console share", [&] { settings.setConsoleShare(0.3); }},
    };
    for (const auto &[what, set] : setters) {
        QSignalSpy writes(&settings, &Settings::written);
        set();
        set();
        EXPECT_EQ(writes.size(), 1) << what;
    }
}

// The settings store keeps a one-element list as plain text; only another process reading
// the file (not this one's cache) shows whether it still reads back as a set.
TEST_F(ServiceAndRefresh, OneElementSetsAreReadBackByTheNextLaunch)
{
    model.containerArea().addAutoStart(u"web"_s);
    model.settings().setLastRunningContainers({u"db"_s});
    Settings::waitForWrites();

    QProcess nextLaunch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"MOORLINE_READ_BACK_SETTINGS"_s, u"1"_s);
    // The folder this process's settings went to (it is fixed at the first use in a process).
    QDir configHome = QFileInfo(QSettings(u"Moorline"_s, u"Moorline"_s).fileName()).dir();
    configHome.cdUp();
    environment.insert(u"XDG_CONFIG_HOME"_s, configHome.path());
    nextLaunch.setProcessEnvironment(environment);
    nextLaunch.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=SettingsReadBack.*"_s});
    ASSERT_TRUE(nextLaunch.waitForFinished(60000));
    EXPECT_EQ(nextLaunch.exitCode(), 0) << nextLaunch.readAllStandardOutput().toStdString();
}

TEST(SettingsReadBack, SetsWrittenByTheLaunchBefore)
{
    if (qEnvironmentVariableIsEmpty("MOORLINE_READ_BACK_SETTINGS"))
        GTEST_SKIP() << "run by OneElementSetsAreReadBackByTheNextLaunch";
    const Settings settings;
    EXPECT_EQ(settings.autoStartContainers(), QSet<QString>{u"web"_s});
    EXPECT_EQ(settings.lastRunningContainers(), QSet<QString>{u"db"_s});
}

// A wish stays while its container exists: db is not started (it was stopped when last seen)
// but is still to start at a later launch.
TEST_F(ServiceAndRefresh, AutoStartStartsOnlyRememberedContainersAndKeepsEveryWish)
{
    tool->setTable({{u"list *"_s,
                     {{0,
                       "[{\"id\":\"web\",\"status\":\"stopped\"},{\"id\":\"db\",\"status\":\"stopped\"},"
                       "{\"id\":\"cache\",\"status\":\"running\"}]",
                       {}}}},
                    {u"start *"_s, {{0, "started\n", {}}}}});
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));

    model.settings().setAutoStartContainers({u"web"_s, u"db"_s});
    model.settings().setLastRunningContainers({u"web"_s});
    await(model.containerArea().autoStartContainers());
    EXPECT_EQ(tool->calls().mid(1), QStringList{u"start web"_s});
    EXPECT_EQ(model.settings().autoStartContainers(), (QSet<QString>{u"web"_s, u"db"_s}));
    EXPECT_EQ(console.lastCommand(), u"container start web"_s);
}

TEST_F(ServiceAndRefresh, AutoStartWithoutRememberedRunsStartsEveryKnownKey)
{
    tool->setTable({{u"list *"_s,
                     {{0,
                       "[{\"id\":\"web\",\"status\":\"stopped\"},{\"id\":\"db\",\"status\":\"stopped\"},"
                       "{\"id\":\"cache\",\"status\":\"Running\"}]",
                       {}}}}});
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));

    ContainersArea &containers = model.containerArea();
    containers.addAutoStart(u"db"_s);
    containers.addAutoStart(u"cache"_s);
    containers.addAutoStart(u"gone"_s);
    await(containers.autoStartContainers());
    EXPECT_EQ(tool->calls().mid(1),
              QStringList{u"start db"_s}); // cache runs already ("running" exactly, any case)
    EXPECT_EQ(model.settings().autoStartContainers(), (QSet<QString>{u"db"_s, u"cache"_s}));

    containers.removeAutoStart(u"db"_s);
    EXPECT_EQ(model.settings().autoStartContainers(), QSet<QString>{u"cache"_s});
}

// The start runs suspend the operation: what is added or removed meanwhile stands after its
// final write, and what the operation itself dropped stays dropped.
TEST_F(ServiceAndRefresh, AutoStartKeepsChangesMadeWhileItRuns)
{
    struct Case {
        const char *name;
        std::function<void(ContainersArea &)> meanwhile;
        QSet<QString> stored;
    };
    const Case cases[] = {
        {"added",
         [](ContainersArea &area) { area.addAutoStart(u"cache"_s); },
         {u"web"_s, u"db"_s, u"cache"_s}},
        {"removed", [](ContainersArea &area) { area.removeAutoStart(u"web"_s); }, {u"db"_s}},
    };
    tool->setTable({{u"list *"_s,
                     {{0,
                       "[{\"id\":\"web\",\"status\":\"stopped\"},{\"id\":\"db\",\"status\":\"stopped\"},"
                       "{\"id\":\"cache\",\"status\":\"running\"}]",
                       {}}}}});
    ContainersArea &containers = model.containerArea();
    await(containers.refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.settings().setAutoStartContainers({u"web"_s, u"db"_s, u"gone"_s});
        model.settings().setLastRunningContainers({u"web"_s, u"gone"_s});

        const qsizetype callsBefore = tool->calls().size();
        QCoro::Task<> starting = containers.autoStartContainers();
        ASSERT_FALSE(starting.isReady()); // waiting for "start web"
        c.meanwhile(containers);
        await(std::move(starting));

        EXPECT_EQ(tool->calls().mid(callsBefore), QStringList{u"start web"_s});
        // "gone" no longer exists: dropped. "db" was not running at the last reload: kept, not started.
        EXPECT_EQ(Settings().autoStartContainers(), c.stored);
    }
}

TEST_F(ServiceAndRefresh, InitialLoadWithoutToolOpensInstallPrompt)
{
    tool->toolPath.reset();
    await(model.initialLoad());
    EXPECT_TRUE(model.installArea().showInstallPrompt());
    EXPECT_TRUE(model.containerArea().containers().isEmpty());
    EXPECT_TRUE(tool->calls().isEmpty());
}

TEST_F(ServiceAndRefresh, InitialLoadSettlesOnceEveryStaggeredStepHasRun)
{
    tool->setTable(
        {{u"list --all *"_s, {{0, "[{\"id\":\"web\",\"status\":{\"state\":\"stopped\"}}]", {}}}},
         {u"image list *"_s,
          {{0, "[{\"id\":\"abc\",\"configuration\":{\"name\":\"docker.io/library/nginx:latest\"}}]", {}}}},
         {u"volume list *"_s, {{0, "[{\"id\":\"data\"}]", {}}}},
         {u"network list *"_s, {{0, "[{\"id\":\"default\"}]", {}}}},
         {status, {{0, statusRunning, {}}}},
         {u"start *"_s, {{0, "web\n", {}}}}});
    model.settings().setAutoStartContainers({u"web"_s});

    await(model.initialLoad());
    // Everything has happened by the time the load completes: no polling needed.
    EXPECT_EQ(model.containerArea().containers().size(), 1);
    EXPECT_EQ(model.imageArea().images().first().reference, u"docker.io/library/nginx:latest"_s);
    EXPECT_EQ(model.volumeArea().volumes().size(), 1);
    EXPECT_EQ(model.networkArea().networks().size(), 1);
    EXPECT_TRUE(model.serviceArea().isServiceRunning());
    const QStringList calls = tool->calls();
    EXPECT_EQ(calls.size(), 7);
    // The first wait, then the status check's and the four staggered delays.
    EXPECT_EQ(clock->totalRequested(), std::chrono::milliseconds(150 + 200 + 350 + 300 + 450 + 600));
    EXPECT_TRUE(calls.contains(u"start web"_s));
    EXPECT_EQ(calls.count(u"list --all --format json"_s), 2); // again after the auto-start
    // The first reload does not remember; the one after the auto-start does.
    EXPECT_EQ(model.settings().lastRunningContainers(), QSet<QString>());
}

TEST_F(ServiceAndRefresh, RefreshAllRunsEveryStepInOrder)
{
    QSignalSpy loading(&model, &ContainerViewModel::isLoadingChanged);
    await(model.refreshAll());
    EXPECT_EQ(tool->calls(),
              (QStringList{status, u"list --all --format json"_s, u"image list --format json"_s,
                           u"volume list --format json"_s, u"network list --format json"_s}));
    EXPECT_EQ(loading.size(), 2);
    EXPECT_FALSE(model.isLoading());
}
