// Editing and duplicating containers against the stand-in tool: the settings read from a
// container come back through the tool unchanged, an edit changes only what was edited, a failed
// edit brings the old container back, and a copy leaves its original alone. What an edit loses
// (the container's own disk) and what a copy of it keeps; missing host folders are asked about.
#include "cli/CommandText.h"
#include "records/ContainerSettings.h"
#include "state/run/RecreateArguments.h"
#include "support/ModelFixture.h"

#include <QProcess>
#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

// JSON as text, for failures that show what differs.
std::string text(const JSONObject &object)
{
    return QJsonDocument(object).toJson().toStdString();
}

// The options that make a container with the settings, one a line, for failures that show what differs.
std::string text(const ContainerSettings &settings)
{
    return containerOptions(settings).join(u'\n').toStdString();
}

class ContainerEdit : public test::ModelOverDemoState {
  protected:
    CLIResult tool(const QStringList &args) { return await(runner->run(args)); }

    JSONObject inspected(const QString &name)
    {
        const CLIResult result = tool({u"inspect"_s, name});
        EXPECT_EQ(result.exitCode, 0) << name.toStdString() << ": " << result.stderr.toStdString();
        const auto records = parseJSONObjectArray(result.stdout.toUtf8());
        return records && records->size() == 1 ? records->first() : JSONObject();
    }
    // What `inspect` says of the container's configuration, less its creation date and the keys given.
    JSONObject configuration(const QString &name, const QStringList &leftOut = {})
    {
        JSONObject configuration = inspected(name).value(u"configuration").toObject();
        configuration.remove(u"creationDate"_s);
        // The tool keeps the environment in no order.
        JSONObject process = configuration.value(u"initProcess").toObject();
        QStringList environment = process.value(u"environment").toVariant().toStringList();
        environment.sort();
        process.insert(u"environment"_s, QJsonArray::fromStringList(environment));
        configuration.insert(u"initProcess"_s, process);
        for (const QString &path : leftOut) {
            const QString key = path.section(u'.', 0, 0);
            const QString inner = path.section(u'.', 1);
            if (inner.isEmpty()) {
                configuration.remove(key);
                continue;
            }
            JSONObject object = configuration.value(key).toObject();
            object.remove(inner);
            configuration.insert(key, object);
        }
        return configuration;
    }
    QString state(const QString &name)
    {
        return inspected(name).value(u"status").toObject().value(u"state").toString();
    }
    // What a tar archive holds at path, read by the system's tar.
    static QString archived(const QString &archive, const QString &path)
    {
        QProcess tar;
        tar.start(u"tar"_s, {u"-xOf"_s, archive, path});
        tar.waitForFinished();
        return QString::fromUtf8(tar.readAllStandardOutput());
    }
    QStringList loggedCommandsSince(qsizetype first)
    {
        QStringList commands;
        for (const LogEntry &entry : model.console().logEntries().mid(first))
            commands.append(entry.command);
        return commands;
    }
};

} // namespace

TEST_F(ContainerEdit, SettingsComeBackThroughTheToolUnchanged)
{
    ASSERT_TRUE(QDir().mkpath(home.path() + u"/site"_s));
    const QStringList made[] = {
        {u"run"_s,
         u"-d"_s,
         u"--name"_s,
         u"rich"_s,
         u"-p"_s,
         u"127.0.0.1:8090-8091:80-81/udp"_s,
         u"-p"_s,
         u"[::1]:9000:9000"_s,
         u"--tmpfs"_s,
         u"/scratch"_s,
         u"--mount"_s,
         u"type=tmpfs,target=/cache,size=64m,mode=1777"_s,
         u"-v"_s,
         u"data:/data"_s,
         u"-v"_s,
         u"/anonymous"_s,
         u"-v"_s,
         home.path() + u"/site:/srv:ro"_s,
         u"-e"_s,
         u"MSG=a b"_s,
         u"-w"_s,
         u"/work"_s,
         u"--user"_s,
         u"nobody"_s,
         u"--ulimit"_s,
         u"nofile=1024:4096"_s,
         u"-t"_s,
         u"-l"_s,
         u"tier=db"_s,
         u"-l"_s,
         u"flag"_s,
         u"--dns"_s,
         u"9.9.9.9"_s,
         u"--dns-domain"_s,
         u"lan"_s,
         u"--dns-search"_s,
         u"a.lan"_s,
         u"--dns-option"_s,
         u"ndots:2"_s,
         u"--read-only"_s,
         u"--init"_s,
         u"--cap-add"_s,
         u"NET_RAW"_s,
         u"--shm-size"_s,
         u"64m"_s,
         u"alpine:3.20"_s,
         u"sh"_s,
         u"-c"_s,
         u"echo 'a b' \"c\""_s},
        // An image with only a command; no resolver, no network, numeric ids, a variant.
        {u"create"_s, u"--name"_s, u"quiet"_s, u"--no-dns"_s, u"--network"_s, u"none"_s, u"--uid"_s,
         u"1000"_s, u"--gid"_s, u"1000"_s, u"--platform"_s, u"linux/arm64"_s, u"httpd:2.4"_s},
        {u"create"_s, u"--name"_s, u"joined"_s, u"--network"_s, u"backend,mtu=1500"_s, u"--network"_s,
         u"default"_s, u"--gid"_s, u"5"_s, u"redis:7"_s},
    };
    for (const QStringList &args : made) {
        const CLIResult result = tool(args);
        ASSERT_EQ(result.exitCode, 0) << args.join(u' ').toStdString() << ": " << result.stderr.toStdString();
    }
    // The demo's own containers too, the never-started one named by a UUID among them.
    for (const ContainerListItem &container : model.containerArea().containers()) {
        SCOPED_TRACE(container.name.toStdString());
        ContainerSettings settings = containerSettings(inspected(container.name));
        settings.name = container.name.left(40) + u"-again"_s;
        const CLIResult again = tool(createArguments(settings));
        ASSERT_EQ(again.exitCode, 0) << again.stderr.toStdString();
        EXPECT_EQ(text(containerSettings(inspected(settings.name))), text(settings));
        EXPECT_EQ(containerSettings(inspected(settings.name)), settings);
    }
    for (const QString &name : {u"rich"_s, u"quiet"_s, u"joined"_s}) {
        SCOPED_TRACE(name.toStdString());
        ContainerSettings settings = containerSettings(inspected(name));
        EXPECT_EQ(settings.process.arguments.value(1), name == u"rich" ? u"echo 'a b' \"c\""_s : QString());
        settings.name = name + u"-again"_s;
        ASSERT_EQ(tool(createArguments(settings)).exitCode, 0);
        EXPECT_EQ(text(containerSettings(inspected(settings.name))), text(settings));
        EXPECT_EQ(containerSettings(inspected(settings.name)), settings);
    }

    // The pre-1.0 list holds the same settings as the inspect of today.
    sim.setVariable("CONTAINER_SIM_LEGACY", u"1"_s);
    const CLIResult legacy = tool({u"list"_s, u"--all"_s, u"--format"_s, u"json"_s});
    const auto records = parseJSONObjectArray(legacy.stdout.toUtf8());
    ASSERT_TRUE(records && !records->isEmpty()) << legacy.stdout.toStdString();
    for (const JSONObject &record : *records) {
        ASSERT_TRUE(record.value(u"status").isString()); // the older shape
        const ContainerSettings settings = containerSettings(record);
        // What the older tool did not store yet.
        ContainerSettings today = containerSettings(inspected(settings.name));
        today.shmSize.clear();
        today.maskedPaths.reset();
        today.readOnlyPaths.reset();
        EXPECT_EQ(text(settings), text(today));
        EXPECT_EQ(settings, today) << settings.name.toStdString();
    }
}

TEST_F(ContainerEdit, AnEditChangesOnlyWhatWasEdited)
{
    // db: stopped, a tmpfs, a named volume, a port on 127.0.0.1, another network; web: running,
    // a read-only bind mount, a volume, an entrypoint script, labels and a resolver.
    struct Case {
        QString name;
        std::function<void(ContainerSettings &)> edit;
        QString changed;
        QString value;
    };
    const Case cases[] = {
        {u"db"_s, [](ContainerSettings &s) { s.cpus = u"2"_s; }, u"resources.cpus"_s, u"2"_s},
        {u"web"_s, [](ContainerSettings &s) { s.memory = u"1g"_s; }, u"resources.memoryInBytes"_s,
         u"1073741824"_s},
    };
    const QString volumeImage = sim.appRoot() + u"/volumes/pgdata/volume.img"_s;
    const QFileInfo volumeBefore(volumeImage);
    const QByteArray pgdataBefore = tool({u"volume"_s, u"inspect"_s, u"pgdata"_s}).stdout.toUtf8();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString stateBefore = state(c.name);
        const JSONObject before = configuration(c.name, {c.changed});
        ContainerSettings settings = containerSettings(inspected(c.name));
        c.edit(settings);
        await(model.runImageArea().editContainer(row(c.name), settings));
        EXPECT_EQ(model.console().lastError(), QString()) << model.console().lastRawError().toStdString();
        EXPECT_EQ(text(configuration(c.name, {c.changed})), text(before));
        const QString section = c.changed.section(u'.', 0, 0);
        EXPECT_EQ(QString::number(qint64(configuration(c.name)
                                             .value(section)
                                             .toObject()
                                             .value(c.changed.section(u'.', 1))
                                             .toDouble())),
                  c.value);
        EXPECT_EQ(state(c.name), stateBefore);
    }
    // The volume and its data were not touched; no container was left behind by the proof.
    EXPECT_EQ(tool({u"volume"_s, u"inspect"_s, u"pgdata"_s}).stdout.toUtf8(), pgdataBefore);
    EXPECT_EQ(QFileInfo(volumeImage).lastModified(), volumeBefore.lastModified());
    EXPECT_FALSE(tool({u"list"_s, u"--all"_s, u"--quiet"_s}).stdout.contains(u"moorline-check"_s));
}

TEST_F(ContainerEdit, AFailedNewRunBringsTheOldContainerBack)
{
    const JSONObject before = configuration(u"web"_s);
    const qsizetype logged = model.console().logEntries().size();
    sim.setVariable("CONTAINER_SIM_FAULTS", uR"({"run": {"exit": 1, "stderr": "Error: boom\n"}})"_s);
    ContainerSettings settings = containerSettings(inspected(u"web"_s));
    settings.cpus = u"3"_s;
    await(model.runImageArea().editContainer(row(u"web"_s), settings));

    const QStringList commands = loggedCommandsSince(logged);
    ASSERT_EQ(commands.size(), 8) << commands.join(u"\n").toStdString();
    EXPECT_EQ(commands.mid(2, 2), (QStringList{u"container stop web"_s, u"container delete web"_s}));
    EXPECT_TRUE(commands.at(4).startsWith(u"container run -d --name web --cpus 3 "_s));
    EXPECT_TRUE(commands.at(5).startsWith(u"container create --name web --cpus 2 "_s));
    EXPECT_EQ(commands.mid(6), (QStringList{u"container start web"_s, u"Edit web"_s}));
    EXPECT_EQ(
        model.console().lastError(),
        u"The new settings failed: boom\nThe container web was created again with its old settings and started."_s);
    EXPECT_EQ(text(configuration(u"web"_s)), text(before));
    EXPECT_EQ(state(u"web"_s), u"running"_s);
}

TEST_F(ContainerEdit, ARenameIsProvenUnderTheNewNameAndTakesTheAutoStartWish)
{
    model.containerArea().addAutoStart(u"cache"_s);
    const JSONObject before = configuration(u"cache"_s, {u"id"_s, u"networks"_s});
    const qsizetype logged = model.console().logEntries().size();
    ContainerSettings settings = containerSettings(inspected(u"cache"_s));
    settings.name = u"redis-cache"_s;
    await(model.runImageArea().editContainer(row(u"cache"_s), settings));
    EXPECT_EQ(model.console().lastError(), QString()) << model.console().lastRawError().toStdString();
    const QStringList commands = loggedCommandsSince(logged);
    ASSERT_GE(commands.size(), 5);
    EXPECT_TRUE(commands.at(0).startsWith(u"container create --name redis-cache "_s));
    EXPECT_EQ(commands.at(1), u"container delete redis-cache"_s);
    EXPECT_EQ(tool({u"inspect"_s, u"cache"_s}).exitCode, 1);
    // The same settings; the name and the hostname it gives are the new ones.
    EXPECT_EQ(text(configuration(u"redis-cache"_s, {u"id"_s, u"networks"_s})), text(before));
    EXPECT_EQ(model.settings().autoStartContainers(), QSet<QString>{u"redis-cache"_s});

    // A name the tool would refuse, or one that is taken, changes nothing.
    for (const QString &name : {u"x"_s, u"web"_s}) {
        settings.name = name;
        await(model.runImageArea().editContainer(row(u"redis-cache"_s), settings));
        EXPECT_TRUE(model.console().lastError().contains(u"redis-cache was left as it was"_s))
            << model.console().lastError().toStdString();
        EXPECT_EQ(state(u"redis-cache"_s), u"running"_s);
    }
}

TEST_F(ContainerEdit, DuplicateLeavesTheOriginalAlone)
{
    ASSERT_EQ(tool({u"run"_s, u"-d"_s, u"--name"_s, u"scratch"_s, u"-v"_s, u"/work"_s, u"-v"_s,
                    u"webdata:/shared"_s, u"alpine:3.20"_s, u"sleep"_s, u"infinity"_s})
                  .exitCode,
              0);
    const JSONObject original = inspected(u"scratch"_s);
    const ContainerSettings settings = containerSettings(original);
    await(model.runImageArea().duplicateContainer(duplicateSettings(settings, u"scratch-copy"_s)));
    EXPECT_EQ(model.console().lastError(), QString()) << model.console().lastRawError().toStdString();

    EXPECT_EQ(text(inspected(u"scratch"_s)), text(original));
    EXPECT_EQ(state(u"scratch-copy"_s), u"stopped"_s);
    ContainerSettings copy = containerSettings(inspected(u"scratch-copy"_s));
    // Its own anonymous volume, the same named one; everything else as the original's.
    ASSERT_EQ(copy.mounts.size(), 2);
    EXPECT_NE(copy.mounts.at(0).volumeName, settings.mounts.at(0).volumeName);
    EXPECT_TRUE(isAnonymousVolumeName(copy.mounts.at(0).volumeName));
    EXPECT_EQ(copy.mounts.at(1), settings.mounts.at(1));
    copy.mounts = settings.mounts;
    copy.name = settings.name;
    EXPECT_EQ(text(copy), text(settings));
    EXPECT_EQ(copy, settings);
}

// The container's own disk goes with the delete; the copy kept first holds it. A tool that cannot
// copy a running container's files stops the edit before the container is touched.
TEST_F(ContainerEdit, AnEditLosesTheContainersOwnFilesAndTheCopyKeepsThem)
{
    ASSERT_EQ(tool({u"exec"_s, u"web"_s, u"sh"_s, u"-c"_s, u"echo notes > /root/notes.txt"_s}).exitCode, 0);
    ContainerSettings settings = containerSettings(inspected(u"web"_s));
    settings.memory = u"1g"_s;
    const QString copy = home.path() + u"/~web.tar"_s;

    // An older tool refuses the copy of a running container: nothing else runs.
    sim.setVariable("CONTAINER_SIM_EXPORT_STOPPED_ONLY", u"1"_s);
    qsizetype logged = model.console().logEntries().size();
    RecreateOutcome outcome = await(model.runImageArea().editContainer(row(u"web"_s), settings, {copy}));
    EXPECT_EQ(outcome.kind, RecreateOutcome::Kind::ExportFailed);
    EXPECT_TRUE(outcome.message.contains(u"from release 1.2.1 on"_s)) << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.contains(u"must be stopped"_s)) << outcome.message.toStdString();
    QStringList commands = loggedCommandsSince(logged);
    ASSERT_EQ(commands.size(), 3) << commands.join(u"\n").toStdString();
    EXPECT_EQ(commands.at(2), u"container export --output "_s + shellWord(copy) + u" web"_s);
    EXPECT_EQ(state(u"web"_s), u"running"_s);
    EXPECT_EQ(tool({u"exec"_s, u"web"_s, u"cat"_s, u"/root/notes.txt"_s}).stdout, u"notes\n"_s);

    // Today's tool copies it; then the edit goes on, and the new container starts with a fresh disk.
    sim.setVariable("CONTAINER_SIM_EXPORT_STOPPED_ONLY", QString());
    outcome = await(model.runImageArea().editContainer(row(u"web"_s), settings, {copy}));
    EXPECT_EQ(outcome.kind, RecreateOutcome::Kind::Done) << outcome.message.toStdString();
    EXPECT_EQ(archived(copy, u"root/notes.txt"_s), u"notes\n"_s);
    EXPECT_EQ(state(u"web"_s), u"running"_s);
    EXPECT_NE(tool({u"exec"_s, u"web"_s, u"cat"_s, u"/root/notes.txt"_s}).exitCode, 0);

    // A file in the way is never replaced.
    logged = model.console().logEntries().size();
    outcome = await(model.runImageArea().editContainer(row(u"web"_s), settings, {copy}));
    EXPECT_EQ(outcome.kind, RecreateOutcome::Kind::Failed);
    EXPECT_TRUE(outcome.message.startsWith(u"A file already exists at "_s + copy))
        << outcome.message.toStdString();
    EXPECT_EQ(loggedCommandsSince(logged), QStringList());
}

// A bind mount's missing host folder (a typo, say) is named and not created until allowed.
TEST_F(ContainerEdit, MissingHostFoldersAreAskedAboutBeforeTheyAreCreated)
{
    const QString typo = home.path() + u"/sitte"_s;
    for (const bool duplicate : {false, true}) {
        SCOPED_TRACE(duplicate ? "duplicate" : "edit");
        ContainerSettings settings = containerSettings(inspected(u"db"_s));
        settings.mounts.append(
            ContainerMount{.kind = MountKind::Bind, .source = typo, .destination = u"/srv"_s});
        if (duplicate)
            settings = duplicateSettings(settings, u"db-copy"_s);
        const auto flow = [&](RecreateChoices choices) {
            return duplicate ? model.runImageArea().duplicateContainer(settings, choices)
                             : model.runImageArea().editContainer(row(u"db"_s), settings, choices);
        };
        const qsizetype logged = model.console().logEntries().size();
        RecreateOutcome outcome = await(flow({}));
        EXPECT_EQ(outcome.kind, RecreateOutcome::Kind::FoldersMissing);
        EXPECT_EQ(outcome.missingFolders, QStringList{typo});
        EXPECT_TRUE(outcome.message.contains(typo)) << outcome.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(typo));
        EXPECT_EQ(loggedCommandsSince(logged), QStringList());

        outcome = await(flow({.createMissingFolders = true}));
        EXPECT_EQ(outcome.kind, RecreateOutcome::Kind::Done) << outcome.message.toStdString();
        EXPECT_TRUE(QFileInfo(typo).isDir());
        EXPECT_EQ(loggedCommandsSince(logged).value(0), u"create host folders"_s);
        ASSERT_TRUE(QDir(typo).removeRecursively());
    }
}

// The way back for a stopped container: it comes back stopped.
TEST_F(ContainerEdit, AFailedEditBringsTheContainerBackAsItWas)
{
    // Only the second create fails: the proof passes, the new container does not come.
    sim.setVariable("CONTAINER_SIM_FAULTS",
                    uR"({"create": {"exit": 1, "stderr": "Error: boom\n", "after": 1, "times": 1}})"_s);
    ASSERT_EQ(state(u"db"_s), u"stopped"_s);
    const JSONObject before = configuration(u"db"_s);
    qsizetype logged = model.console().logEntries().size();
    ContainerSettings settings = containerSettings(inspected(u"db"_s));
    settings.cpus = u"3"_s;
    RecreateOutcome outcome = await(model.runImageArea().editContainer(row(u"db"_s), settings));
    QStringList commands = loggedCommandsSince(logged);
    ASSERT_EQ(commands.size(), 6) << commands.join(u"\n").toStdString();
    EXPECT_EQ(commands.at(2), u"container delete db"_s);
    EXPECT_TRUE(commands.at(3).startsWith(u"container create --name db --cpus 3 "_s));
    EXPECT_TRUE(commands.at(4).startsWith(u"container create --name db "_s)) << commands.at(4).toStdString();
    EXPECT_FALSE(commands.at(4).contains(u"--cpus 3"_s));
    EXPECT_EQ(commands.at(5), u"Edit db"_s);
    EXPECT_EQ(outcome.kind, RecreateOutcome::Kind::Failed);
    EXPECT_EQ(outcome.message,
              u"The new settings failed: boom\nThe container db was created again with its old settings."_s);
    EXPECT_EQ(state(u"db"_s), u"stopped"_s);
    EXPECT_EQ(text(configuration(u"db"_s)), text(before));
}

namespace {

// The stand-in for every run but the new container's `run`, which goes to a tool that cannot be
// launched (the launcher's exit code -1, as for a run cancelled before it started).
class UnlaunchableRun : public ToolRunner {
  public:
    UnlaunchableRun(std::shared_ptr<ToolRunner> inner, QString missing)
        : m_inner(std::move(inner)), m_missing(std::move(missing))
    {
    }
    std::optional<QString> containerExecutableURL() const override
    {
        return m_inner->containerExecutableURL();
    }
    QCoro::Task<CLIResult> run(QStringList args, RunOptions options = {}) override
    {
        if (args.value(0) == u"run")
            return m_inner->runExecutable(m_missing, args, std::nullopt, std::move(options));
        return m_inner->run(std::move(args), std::move(options));
    }
    QCoro::Task<CLIResult> runExecutable(QString program, QStringList arguments,
                                         std::optional<QProcessEnvironment> environment = std::nullopt,
                                         RunOptions options = {}) override
    {
        return m_inner->runExecutable(std::move(program), std::move(arguments), std::move(environment),
                                      std::move(options));
    }

  private:
    std::shared_ptr<ToolRunner> m_inner;
    QString m_missing;
};

} // namespace

// A new run that could not be launched brings the old container back, as a failed one does.
TEST(ContainerEditUnlaunched, ANewRunThatCouldNotBeLaunchedBringsTheOldContainerBack)
{
    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString();
    const auto tool = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    const auto runner = std::make_shared<UnlaunchableRun>(tool, home.path() + u"/no-such-tool"_s);
    ContainerViewModel model{ViewModelServices{runner, std::make_shared<ScaledClock>(0.0), Endpoints{},
                                               std::make_shared<test::RecordingPlatformActions>()}};
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    std::optional<ContainerListItem> web;
    for (const ContainerListItem &item : model.containerArea().containers())
        if (item.name == u"web")
            web = item;
    ASSERT_TRUE(web);
    ContainerSettings settings = containerSettings(web->raw);
    settings.cpus = u"3"_s;
    const qsizetype logged = model.console().logEntries().size();
    const RecreateOutcome outcome = await(model.runImageArea().editContainer(*web, settings));
    QStringList commands;
    for (const LogEntry &entry : model.console().logEntries().mid(logged))
        commands.append(entry.command);
    ASSERT_GE(commands.size(), 8) << commands.join(u"\n").toStdString();
    EXPECT_TRUE(commands.at(4).startsWith(u"container run -d --name web --cpus 3 "_s));
    EXPECT_TRUE(commands.at(5).startsWith(u"container create --name web --cpus 2 "_s));
    EXPECT_EQ(commands.mid(6, 2), (QStringList{u"container start web"_s, u"Edit web"_s}));
    EXPECT_EQ(outcome.kind, RecreateOutcome::Kind::Failed);
    EXPECT_TRUE(
        outcome.message.endsWith(u"The container web was created again with its old settings and started."_s))
        << outcome.message.toStdString();
    const CLIResult state = await(tool->run({u"inspect"_s, u"web"_s}));
    EXPECT_TRUE(state.stdout.contains(u"\"running\""_s)) << state.stdout.toStdString();
    test::settleListReloads(model);
}
