// Container, volume, network and snapshot operations and the run flows over a fake tool:
// what each runs, records and shows in the file viewer.
#include "cli/CommandText.h"
#include "state/run/RunArguments.h"
#include "state/window/ContainerViewModel.h"
#include "support/FakeTools.h"
#include "support/RecordingPlatformActions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;
using moorline::test::Reply;

namespace {

class Operations : public ::testing::Test {
  protected:
    static ContainerListItem container(const QString &id, const QString &name, const char *raw = "{}")
    {
        ContainerListItem item;
        item.id = id;
        item.name = name;
        item.raw = QJsonDocument::fromJson(raw).object();
        return item;
    }
    QStringList callsExceptLists() const
    {
        QStringList calls = tool->calls();
        calls.removeIf(
            [](const QString &call) { return call.contains(u" list"_s) || call.startsWith(u"list"); });
        return calls;
    }

    test::TempHome home;
    test::SimEnvironment sim{home};
    QString appRoot = sim.appRoot();
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::shared_ptr<test::RecordingToolRunner> tool = std::make_shared<test::RecordingToolRunner>();
    std::shared_ptr<test::RecordingPlatformActions> desktop =
        std::make_shared<test::RecordingPlatformActions>();
    ContainerViewModel model{ViewModelServices{tool, clock, Endpoints{}, desktop}};
    CommandConsole &console = model.console();
};

} // namespace

TEST_F(Operations, ContainerWithoutNameIsAddressedByItsId)
{
    model.containerArea().addAutoStart(u"abc"_s);
    const ContainerListItem row = container(u"abc"_s, QString());
    await(model.containerArea().startContainer(row));
    EXPECT_EQ(console.lastCommand(), u"container start abc"_s);
    await(model.containerArea().stopContainer(row));
    EXPECT_EQ(console.lastCommand(), u"container stop abc"_s);
    await(model.containerArea().deleteContainer(row));
    EXPECT_EQ(console.lastCommand(), u"container delete abc"_s);
    EXPECT_EQ(tool->calls(),
              (QStringList{u"start abc"_s, u"list --all --format json"_s, u"stop abc"_s,
                           u"list --all --format json"_s, u"delete abc"_s, u"list --all --format json"_s}));
    EXPECT_TRUE(model.settings().autoStartContainers().isEmpty());
}

TEST_F(Operations, FailedStartStillReloadsTheList)
{
    tool->setTable({{u"start *"_s, {{1, {}, "Error: get failed: container web not found\n"}}}});
    await(model.containerArea().startContainer(container(u"web"_s, u"web"_s)));
    EXPECT_EQ(tool->calls().last(), u"list --all --format json"_s);
    EXPECT_FALSE(console.lastError().isEmpty());
}

// "Clean Up Inactive" reads the list again first: one it cannot read deletes nothing and says so.
TEST_F(Operations, CleanUpInactiveDeletesNothingWithoutAListToCheckAgainst)
{
    for (const QByteArray &list : {QByteArray(), QByteArray("[{\"configuration\":")}) {
        tool->setTable({{u"list --all --format json"_s, {{0, list}}}});
        await(model.containerArea().cleanUpInactive({container(u"db"_s, u"db"_s)}));
        EXPECT_EQ(callsExceptLists(), QStringList());
        EXPECT_EQ(console.lastCommand(), u"container list --all --format json"_s);
        EXPECT_TRUE(console.lastError().endsWith(u"Nothing was deleted."_s))
            << console.lastError().toStdString();
    }
    tool->setTable({{u"list --all --format json"_s,
                     {{1, {}, "Error: internalError: \"failed to list containers\"\n"}}}});
    await(model.containerArea().cleanUpInactive({container(u"db"_s, u"db"_s)}));
    EXPECT_EQ(callsExceptLists(), QStringList());
    EXPECT_TRUE(console.lastError().contains(u"failed to list containers"_s))
        << console.lastError().toStdString();
}

TEST_F(Operations, ContainerFolderIsFoundByFolderKeyNameOrId)
{
    struct Case {
        const char *existing;
        const char *expectedFolder; // none: not found
    };
    const Case cases[] = {{"key", "key"}, {"name", "name"}, {"id", "id"}, {nullptr, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.existing ? c.existing : "none");
        QDir(appRoot).removeRecursively();
        if (c.existing)
            QDir().mkpath(appRoot + u"/containers/"_s + QString::fromUtf8(c.existing));
        desktop->shownInFileViewer.clear();
        model.containerArea().openContainerFolder(
            container(u"id"_s, u"name"_s, R"({"configuration":{"id":"key"}})"));
        EXPECT_EQ(console.lastCommand(), u"open container folder key"_s);
        if (c.expectedFolder) {
            const QString path = appRoot + u"/containers/"_s + QString::fromUtf8(c.expectedFolder);
            EXPECT_EQ(console.lastOutput(), path);
            EXPECT_EQ(console.lastError(), QString());
            EXPECT_EQ(desktop->shownInFileViewer, QList<QStringList>{{path}});
        } else {
            EXPECT_EQ(console.lastError(), u"Unable to resolve container folder."_s);
            EXPECT_EQ(console.lastRawError(), u"Unable to resolve container folder."_s);
            EXPECT_TRUE(desktop->shownInFileViewer.isEmpty());
        }
    }
    // A name cannot lead out of the containers folder.
    QDir().mkpath(appRoot + u"/outside"_s);
    QDir().mkpath(appRoot + u"/containers"_s);
    model.containerArea().openContainerFolder(
        container(u"../outside"_s, u"../outside"_s, R"({"configuration":{"id":"../outside"}})"));
    EXPECT_EQ(console.lastError(), u"Unable to resolve container folder."_s);
}

TEST_F(Operations, BindMountsAreShownExpandedAndTogether)
{
    const char *raw = R"({"configuration":{"mounts":[
        {"source":"/srv/site","destination":"/a"},
        {"source":"~/notes","destination":"/b"},
        {"source":"data","destination":"/c"},
        {"source":"/r/volumes/db/volume.img","destination":"/d"}]}})";
    model.containerArea().openBindMounts(container(u"web"_s, u"web"_s, raw));
    const QStringList expected{u"/srv/site"_s, QDir::homePath() + u"/notes"_s, u"/r/volumes/db/volume.img"_s};
    EXPECT_EQ(console.lastCommand(), u"open bind mounts web"_s);
    EXPECT_EQ(console.lastOutput(), expected.join(u'\n'));
    EXPECT_EQ(desktop->shownInFileViewer, QList<QStringList>{expected});

    model.containerArea().openBindMounts(container(
        u"db"_s, u"db"_s, R"({"configuration":{"mounts":[{"source":"data","destination":"/c"}]}})"));
    EXPECT_EQ(console.lastError(), u"No host bind mounts found for this container."_s);
    EXPECT_EQ(desktop->shownInFileViewer.size(), 1);
}

TEST_F(Operations, RevealVolumeReadsTheRecordThenInspect)
{
    VolumeListItem withMountpoint;
    withMountpoint.name = u"a"_s;
    withMountpoint.raw = QJsonDocument::fromJson(R"({"Mountpoint":"/m/a"})").object();
    await(model.volumeArea().revealVolume(withMountpoint));
    EXPECT_TRUE(tool->calls().isEmpty());
    EXPECT_EQ(console.lastCommand(), u"open volume a"_s);
    EXPECT_EQ(console.lastOutput(), u"/m/a"_s);
    EXPECT_EQ(desktop->shownInFileViewer, QList<QStringList>{{u"/m/a"_s}});

    // Today's tool has no format option for inspect and prints its JSON without it.
    tool->setTable(
        {{u"volume inspect web"_s, {{0, test::readFixture(u"container-cli/volume-inspect.json"_s), {}}}}});
    VolumeListItem web;
    web.name = u"web"_s;
    await(model.volumeArea().revealVolume(web));
    EXPECT_EQ(tool->calls(), QStringList{u"volume inspect web"_s});
    EXPECT_EQ(console.lastOutput(),
              u"/Users/alice/Library/Application Support/com.apple.container/volumes/webdata"_s);

    // A tool that refuses the plain form is asked with the option.
    tool->setTable({{u"volume inspect web"_s, {{64, {}, "Error: Missing expected argument '--format'\n"}}},
                    {u"volume inspect web --format json"_s,
                     {{0, test::readFixture(u"container-cli/volume-inspect.json"_s), {}}}}});
    await(model.volumeArea().revealVolume(web));
    EXPECT_EQ(tool->calls().mid(1),
              (QStringList{u"volume inspect web"_s, u"volume inspect web --format json"_s}));
    EXPECT_EQ(console.lastOutput(),
              u"/Users/alice/Library/Application Support/com.apple.container/volumes/webdata"_s);

    // A single object is not the array inspect prints.
    tool->setTable({{u"volume inspect *"_s, {{0, R"({"Mountpoint":"/m"})", {}}}}});
    await(model.volumeArea().revealVolume(web));
    EXPECT_EQ(console.lastError(), u"Unable to resolve volume mount path."_s);
    EXPECT_EQ(console.lastOutput(), QString());
    EXPECT_EQ(desktop->shownInFileViewer.size(), 3);
}

TEST_F(Operations, PermissionFixAddressesANamelessContainerById)
{
    tool->setTable({{u"exec abc id"_s, {{0, "uid=1000(app) gid=1000(app)\n", {}}}}});
    const ContainerListItem row =
        container(u"abc"_s, QString(),
                  R"({"configuration":{"mounts":[{"source":"data","destination":"/it's here"}]}})");
    await(model.volumeArea().fixVolumePermissions(u" data "_s, row));
    EXPECT_EQ(tool->calls(),
              (QStringList{u"exec abc id"_s, u"exec abc sh -c chown -R 1000:1000 '/it'\\''s here'"_s}));
    // The same words as one line for a shell: the script quoted once more.
    EXPECT_EQ(console.lastCommand(),
              uR"(container exec abc sh -c 'chown -R 1000:1000 '\''/it'\''\'\'''\''s here'\''')"_s);
    EXPECT_EQ(console.lastOutput(), u"Permissions updated."_s);
    const QList<LogEntry> log = console.logEntries();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.first().output, u"Fixing permissions for volume data in abc..."_s);
}

TEST_F(Operations, SnapshotDeletionRecordsTheOutcome)
{
    const QString snapshots = appRoot + u"/snapshots"_s;
    QDir().mkpath(snapshots + u"/one/inner"_s);
    SnapshotsArea &area = model.snapshotArea();
    area.refreshSnapshots();
    ASSERT_EQ(area.snapshots().size(), 1);
    const SnapshotItem one = area.snapshots().first();

    await(area.deleteSnapshot(one));
    EXPECT_FALSE(QFileInfo::exists(one.path));
    EXPECT_TRUE(area.snapshots().isEmpty());
    EXPECT_EQ(console.lastCommand(), u"delete snapshot one"_s);
    EXPECT_EQ(console.lastOutput(), u"Snapshot deleted."_s);
    EXPECT_EQ(console.lastError(), QString());

    // Gone meanwhile: the system's reason is recorded and the list read again.
    QDir().mkpath(snapshots + u"/two"_s);
    await(area.deleteSnapshot(one));
    EXPECT_EQ(console.lastOutput(), QString());
    EXPECT_TRUE(console.lastError().contains(u"No such file or directory"_s))
        << console.lastError().toStdString();
    EXPECT_EQ(console.lastRawError(), console.lastError());
    EXPECT_EQ(area.snapshots().size(), 1);

    await(area.deleteAllSnapshots());
    EXPECT_TRUE(area.snapshots().isEmpty());
    await(area.deleteAllSnapshots());
    EXPECT_EQ(console.lastCommand(), u"delete all snapshots"_s);
    EXPECT_EQ(console.lastOutput(), u"Snapshots deleted."_s);
    EXPECT_EQ(console.logEntries().size(), 4);
}

TEST_F(Operations, NetworkCreateFailureStillReloadsTheList)
{
    tool->setTable(
        {{u"network create *"_s, {{1, {}, "Error: network backend already exists\n"}}},
         {u"network list*"_s, {{0, test::readFixture(u"container-cli/network-list.json"_s), {}}}}});
    await(model.networkArea().createNetwork(u"backend"_s));
    EXPECT_EQ(tool->calls(), (QStringList{u"network create backend"_s, u"network list --format json"_s}));
    EXPECT_EQ(console.lastCommand(), u"container network create backend"_s);
    EXPECT_FALSE(console.lastError().isEmpty());
    EXPECT_EQ(model.networkArea().networks().size(), 2);
    NetworkListItem backend;
    backend.name = u"backend"_s;
    await(model.networkArea().deleteNetwork(backend));
    EXPECT_EQ(console.lastCommand(), u"container network delete backend"_s);
}

TEST_F(Operations, ImportedCommandKeepsTheNewestOutputWhileItRuns)
{
    const QByteArray first(30000, 'a');
    const QByteArray second = QByteArray(15000, 'b') + "\nalmost\n";
    const QByteArray third = "done\n";
    tool->setTable({{u"image list *"_s, {{0, "[]", {}}}},
                    {u"list *"_s, {{0, "[]", {}}}},
                    {u"run *"_s, {{0, {}, "warning\n", {first, second, third}}}}});
    qsizetype longest = 0;
    QStringList statuses;
    CommandImportArea &import = model.commandImportArea();
    QObject::connect(&console, &CommandConsole::lastOutputChanged, &console,
                     [&] { longest = std::max(longest, console.lastOutput().size()); });
    QObject::connect(&import, &CommandImportArea::commandStatusTextChanged, &import,
                     [&] { statuses.append(import.commandStatusText()); });
    QSignalSpy running(&import, &CommandImportArea::isRunningCommandChanged);
    await(import.runImportedCommand(u"container run --name big alpine"_s, false, QString()));

    EXPECT_EQ(longest, first.size() + second.size() + third.size()); // the whole text at the end
    EXPECT_EQ(console.lastOutput().size(), longest);
    EXPECT_EQ(statuses, (QStringList{u"Running command..."_s, u"aaaa"_s.repeated(7500), u"almost"_s,
                                     u"done"_s, u"warning"_s, QString()}));
    EXPECT_EQ(running.count(), 2);
    EXPECT_FALSE(import.isRunningCommand());
}

TEST_F(Operations, ImportedCommandShowsOnlyTheNewestFortyThousandCharactersLive)
{
    const QByteArray chunk(25000, 'x');
    tool->setTable({{u"list *"_s, {{0, "[]", {}}}}, {u"logs *"_s, {{0, {}, {}, {chunk, chunk + "tail"}}}}});
    qsizetype longestLive = 0;
    QObject::connect(&console, &CommandConsole::lastOutputChanged, &console, [&] {
        if (model.commandImportArea().isRunningCommand() && console.lastError().isEmpty() &&
            console.logEntries().isEmpty())
            longestLive = std::max(longestLive, console.lastOutput().size());
    });
    await(model.commandImportArea().runImportedCommand(u"logs web"_s, false, QString()));
    EXPECT_EQ(longestLive, CommandImportArea::liveOutputLimit);
    EXPECT_EQ(console.lastOutput().size(), 2 * chunk.size() + 4);
    EXPECT_TRUE(console.lastOutput().endsWith(u"tail"_s));
    // Not a container-changing command: no reloads, and no container to look for.
    EXPECT_EQ(tool->calls(), QStringList{u"logs web"_s});
}

TEST_F(Operations, RecreateRefusesAReferenceThatCleansToNothingBeforeDeletingAnything)
{
    await(model.runImageArea().recreateContainer(
        container(u"web"_s, u"web"_s, R"({"configuration":{"image":{"reference":"%%%"}}})"), u"2"_s,
        u"1g"_s));
    EXPECT_TRUE(tool->calls().isEmpty());
    EXPECT_EQ(console.lastCommand(), u"container run (invalid reference)"_s);
    EXPECT_EQ(console.lastError(), u"Invalid image reference. Raw: [%%%] Sanitized: []"_s);

    await(model.runImageArea().recreateContainer(container(u"web"_s, u"web"_s, R"({"configuration":{}})"),
                                                 u"2"_s, u"1g"_s));
    EXPECT_TRUE(tool->calls().isEmpty());
    EXPECT_EQ(console.logEntries().size(), 0);

    // A reference the tool would read as an option is refused with the reason.
    await(model.runImageArea().runImage(u" '--rm' "_s, RunImageConfig()));
    EXPECT_TRUE(tool->calls().isEmpty());
    EXPECT_EQ(console.lastCommand(), u"container run (invalid reference)"_s);
    EXPECT_TRUE(console.lastError().contains(u"would read it as an option"_s))
        << console.lastError().toStdString();
}

TEST_F(Operations, EditProvesTheSettingsThenRestoresTheContainerWhenTheNewRunFails)
{
    const char *raw = R"({"id":"web","status":{"state":"running"},"configuration":{"id":"web",
        "image":{"reference":"nginx:latest"},"resources":{"cpus":4,"memoryInBytes":1073741824},"dns":{},
        "mounts":[{"source":"~/my site","destination":"/usr/share/nginx/html","options":["ro"]}],
        "initProcess":{"executable":"/docker-entrypoint.sh","arguments":["nginx","-g","daemon off;"],
                       "environment":["MSG=it's"]}}})";
    const QByteArray inspected = "[" + QByteArray(raw) + "]";
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + u"/my site"_s));
    const QString mount = shellWord(QDir::homePath() + u"/my site:/usr/share/nginx/html:ro"_s);
    const QString oldOptions = u"--name web --cpus 4 --memory 1g --entrypoint /docker-entrypoint.sh -v "_s +
                               mount + u" -e 'MSG=it'\\''s' nginx:latest nginx -g 'daemon off;'"_s;
    struct Case {
        const char *what;
        Reply restoreReply;
        QString outcome;
    };
    const Case cases[] = {
        {"restored",
         {0, "web\n", {}},
         u"The container web was created again with its old settings and started."_s},
        {"not restored",
         {1, {}, "Error: boom\n"},
         u"The container web could not be created again with its old settings. To create it, run:\ncontainer run -d "_s +
             oldOptions},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tool->setTable({{u"inspect web"_s, {{0, inspected, {}}}},
                        {u"run *"_s, {{1, {}, "Error: failed to fetch image\n"}}},
                        {u"create --name web *"_s, {c.restoreReply}},
                        {u"list *"_s, {{0, "[]", {}}}}});
        const qsizetype before = tool->calls().size();
        await(model.runImageArea().recreateContainer(container(u"web"_s, u"web"_s, raw), u"2"_s, u"1g"_s));

        QStringList calls = tool->calls().mid(before);
        calls.removeIf([](const QString &call) { return call.startsWith(u"list"); });
        ASSERT_GE(calls.size(), 7) << calls.join(u" | ").toStdString();
        // The new settings are proven under a passing name before anything stops.
        EXPECT_EQ(calls.at(0), u"inspect web"_s);
        EXPECT_TRUE(calls.at(1).startsWith(u"create --name moorline-check-"_s)) << calls.at(1).toStdString();
        EXPECT_TRUE(calls.at(1).contains(u" --cpus 2 --memory 1g "_s));
        EXPECT_EQ(calls.at(2), u"delete "_s + calls.at(1).section(u' ', 2, 2));
        EXPECT_EQ(calls.mid(3, 2), (QStringList{u"stop web"_s, u"delete web"_s}));
        EXPECT_TRUE(calls.at(5).startsWith(u"run -d --name web --cpus 2 --memory 1g "_s));
        // Then it comes back as it was, started again only once it is there.
        EXPECT_EQ(calls.at(6),
                  u"create --name web --cpus 4 --memory 1g --entrypoint /docker-entrypoint.sh -v "_s +
                      QDir::homePath() +
                      u"/my site:/usr/share/nginx/html:ro -e MSG=it's nginx:latest nginx -g daemon off;"_s);
        EXPECT_EQ(calls.mid(7), c.restoreReply.exitCode == 0 ? QStringList{u"start web"_s} : QStringList());
        // The console tells both outcomes.
        EXPECT_EQ(console.lastCommand(), u"Edit web"_s);
        EXPECT_EQ(console.lastError(), u"The new settings failed: failed to fetch image\n"_s + c.outcome);
        EXPECT_FALSE(model.runImageArea().isRunningImage());
        console.clearLogs();
    }
}

TEST_F(Operations, EditChangesNothingWhenTheToolRefusesTheNewSettingsOrTheDelete)
{
    const char *raw = R"({"id":"web","status":{"state":"running"},
        "configuration":{"id":"web","image":{"reference":"nginx:latest"}}})";
    const QByteArray inspected = "[" + QByteArray(raw) + "]";
    tool->setTable({{u"inspect web"_s, {{0, inspected, {}}}},
                    {u"create *"_s, {{1, {}, "Error: path '/gone' does not exist\n"}}},
                    {u"list *"_s, {{0, "[]", {}}}}});
    await(model.runImageArea().recreateContainer(container(u"web"_s, u"web"_s, raw), u"2"_s, u"1g"_s));
    ASSERT_EQ(callsExceptLists().size(), 2);
    EXPECT_TRUE(console.lastCommand().startsWith(u"container create --name moorline-check-"_s));
    EXPECT_EQ(
        console.lastError(),
        u"Error: path '/gone' does not exist\n\nThe tool refused the new settings, so the container web "
        u"was left as it was."_s);

    tool->setTable({{u"inspect web"_s, {{0, inspected, {}}}},
                    {u"delete web"_s, {{1, {}, "Error: internalError: \"failed to delete container\"\n"}}},
                    {u"list *"_s, {{0, "[]", {}}}}});
    const qsizetype before = tool->calls().size();
    await(model.runImageArea().recreateContainer(container(u"web"_s, u"web"_s, raw), u"2"_s, u"1g"_s));
    const QStringList calls = tool->calls().mid(before);
    ASSERT_EQ(calls.size(), 6) << calls.join(u" | ").toStdString();
    EXPECT_EQ(calls.mid(3), (QStringList{u"stop web"_s, u"delete web"_s, u"start web"_s}));
    EXPECT_EQ(console.lastCommand(), u"Edit web"_s);
    EXPECT_TRUE(console.lastError().endsWith(
        u"\nThe container web could not be deleted, so it keeps its old settings and was started again."_s))
        << console.lastError().toStdString();
    EXPECT_FALSE(model.runImageArea().isRunningImage());
}

TEST_F(Operations, RunsReleaseTheirScriptWhateverTheOutcome)
{
    EntrypointScripts &scripts = model.entrypointScripts();
    for (int exitCode : {0, 1}) {
        SCOPED_TRACE(exitCode);
        tool->setTable({{u"run *"_s, {{exitCode, {}, {}}}}, {u"list *"_s, {{0, "[]", {}}}}});
        RunImageConfig config;
        config.overrideEntrypoint = true;
        config.command = u"nginx"_s;
        await(model.runImageArea().runImage(u"nginx"_s, config));
        const QString script = scripts.entrypointsDirectory().value_or(QString()) + u"/entrypoint_nginx.sh"_s;
        EXPECT_TRUE(console.lastCommand().contains(script + u":/usr/local/bin/entrypoint.sh"_s));
        EXPECT_FALSE(scripts.entrypointScriptGuard().isProtected(script));

        await(
            model.commandImportArea().runImportedCommand(u"docker run -d alpine:3.20 sh"_s, true, QString()));
        const QString importScript =
            scripts.entrypointsDirectory().value_or(QString()) + u"/entrypoint_alpine_3.20.sh"_s;
        // The console names the command that ran, the script's options included.
        const QString ran =
            u"run -d -v "_s + importScript +
            u":/usr/local/bin/entrypoint.sh --entrypoint /usr/local/bin/entrypoint.sh alpine:3.20 sh"_s;
        EXPECT_TRUE(tool->calls().contains(ran));
        EXPECT_EQ(console.lastCommand(), u"container "_s + ran);
        EXPECT_FALSE(scripts.entrypointScriptGuard().isProtected(importScript));
    }
}

TEST_F(Operations, OverrideWithoutCommandAsksTheImageOnlyWhenTheNameDoesNotTell)
{
    struct Case {
        QString reference;
        Reply probe;
        QString expectedEnd;
        bool probed;
    };
    const Case cases[] = {
        {u"httpd:2.4"_s, {0, "exec httpd-foreground\n", {}}, u"httpd:2.4 httpd-foreground"_s, false},
        {u"nginx"_s, {1, {}, {}}, u"nginx apache2-foreground"_s, true},
        {u"team/web"_s,
         {0, "#!/bin/sh\nexec httpd-foreground \"$@\"\n", {}},
         u"team/web httpd-foreground"_s,
         true},
        {u"team/site"_s,
         {0, "exec apache2-foreground # not httpd-foreground\n", {}},
         u"team/site apache2-foreground"_s,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference.toStdString());
        tool->setTable({{u"run --rm --entrypoint sh *"_s, {c.probe}}, {u"list *"_s, {{0, "[]", {}}}}});
        const qsizetype before = tool->calls().size();
        RunImageConfig config;
        config.overrideEntrypoint = true;
        await(model.runImageArea().runImage(c.reference, config));
        EXPECT_TRUE(console.lastCommand().endsWith(c.expectedEnd)) << console.lastCommand().toStdString();
        const QStringList calls = tool->calls().mid(before);
        const bool probed = std::any_of(calls.cbegin(), calls.cend(), [](const QString &call) {
            return call.startsWith(u"run --rm --entrypoint sh "_s);
        });
        EXPECT_EQ(probed, c.probed);
    }
}

TEST_F(Operations, RunWithoutNameFixesTheContainerWhoseIdTheRunPrinted)
{
    // The list shows another container last: its order means nothing.
    const QByteArray list = R"([
        {"configuration":{"id":"new","mounts":[{"source":"data","destination":"/srv/data"}]},"status":{"state":"running"}},
        {"configuration":{"id":"other","mounts":[{"source":"data","destination":"/d"}]},"status":{"state":"running"}}])";
    tool->setTable({{u"list *"_s, {{0, list, {}}}},
                    {u"volume list *"_s, {{0, "[]", {}}}},
                    {u"run -d *"_s, {{0, "new\n", {}}}},
                    {u"exec new id"_s, {{0, "uid=5(app) gid=6(app)\n", {}}}}});
    RunImageConfig detached;
    detached.detach = true;
    detached.volumes = {RunVolumeMapping{{}, u"data"_s, u"/srv/data"_s, false}};
    await(model.runImageArea().runImage(u"alpine"_s, detached));
    EXPECT_EQ(tool->calls().last(), u"exec new sh -c chown -R 5:6 /srv/data"_s);
    EXPECT_EQ(console.lastOutput(), u"Permissions updated."_s);

    // A foreground run without a name prints the container's output, not its id: no container
    // is guessed.
    const qsizetype before = tool->calls().size();
    RunImageConfig foreground = detached;
    foreground.detach = false;
    await(model.runImageArea().runImage(u"alpine"_s, foreground));
    for (const QString &call : tool->calls().mid(before))
        EXPECT_FALSE(call.startsWith(u"exec"_s)) << call.toStdString();
}