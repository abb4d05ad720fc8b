// Running images, recreating containers, imported command lines and the permission fix,
// end to end against the stand-in tool in a temporary home.
#include "cli/ContainerCLI.h"
#include "records/ContainerReaders.h"
#include "state/containers/EntrypointScriptGuard.h"
#include "state/containers/EntrypointScriptText.h"
#include "state/window/ContainerViewModel.h"
#include "support/RecordingPlatformActions.h"
#include "support/TestSupport.h"
#include "support/WatchedToolRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

class OperationsAgainstSim : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(tool({u"system"_s, u"start"_s, u"--disable-kernel-install"_s}).exitCode, 0);
        test::setSimKernel(*runner, home.path());
    }
    CLIResult tool(const QStringList &args) { return await(runner->run(args)); }

    std::optional<ContainerListItem> row(const QString &name)
    {
        await(model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                      RunningContainers::LeaveRemembered));
        for (const ContainerListItem &item : model.containerArea().containers()) {
            if (item.name == name)
                return item;
        }
        return std::nullopt;
    }
    static RunVolumeMapping mount(const QString &host, const QString &container)
    {
        RunVolumeMapping volume;
        volume.hostPath = host;
        volume.containerPath = container;
        return volume;
    }
    QStringList loggedCommands() const
    {
        QStringList commands;
        for (const LogEntry &entry : console.logEntries())
            commands.append(entry.command);
        return commands;
    }
    QString entrypointsFolder() const { return home.dataHome() + u"/Moorline/entrypoints"_s; }

    test::TempHome home;
    test::SimEnvironment sim{home};
    QString appRoot = sim.appRoot();
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::shared_ptr<test::RecordingPlatformActions> desktop =
        std::make_shared<test::RecordingPlatformActions>();
    ContainerViewModel model{ViewModelServices{runner, clock, Endpoints{}, desktop}};
    CommandConsole &console = model.console();
};

} // namespace

TEST_F(OperationsAgainstSim, RunImageBuildsTheArgumentsInTheirFixedOrder)
{
    const QString data = home.path() + u"/data"_s;
    RunImageConfig config;
    config.detach = true;
    config.name = u"web"_s;
    config.cpus = u" 2 "_s;
    config.ports = {RunPortMapping{.hostPort = u"8080"_s, .containerPort = u"80"_s},
                    RunPortMapping{.hostPort = u" 5300-5301"_s,
                                   .containerPort = u"53-54"_s,
                                   .hostAddress = u"127.0.0.1"_s,
                                   .protocol = u"udp"_s},
                    RunPortMapping{}};
    config.volumes = {RunVolumeMapping{{}, data, u"/srv"_s, true},
                      RunVolumeMapping{{}, u"~/site"_s, u" "_s, false}};
    config.environment = {RunEnvVar{{}, u"MODE"_s, u"dev"_s}, RunEnvVar{{}, u" "_s, u"x"_s}};
    config.extraArgs = u"--restart always --rm"_s;
    await(model.runImageArea().runImage(u"  'nginx:latest' "_s, config));

    EXPECT_EQ(console.lastCommand(),
              u"container run -d --name web --cpus 2 -p 8080:80 -p 127.0.0.1:5300-5301:53-54/udp -v "_s +
                  data + u":/srv:ro -e MODE=dev --rm nginx:latest"_s);
    EXPECT_EQ(console.lastError(), QString()) << console.lastRawError().toStdString();
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_TRUE(
        QFileInfo(home.path() + u"/site"_s).isDir()); // created, though its row is left out of the run
    // The log names the folders the run created.
    const QList<LogEntry> log = console.logEntries();
    ASSERT_GE(log.size(), 2);
    const LogEntry &created = log.at(log.size() - 2);
    EXPECT_EQ(created.command, u"create host folders"_s);
    EXPECT_EQ(created.output, u"Created for the bind mounts (they did not exist):\n"_s + data + u'\n' +
                                  home.path() + u"/site"_s);
    const auto web = row(u"web"_s);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->state, u"running"_s);
    EXPECT_EQ(web->portsText(), u"8080:80, 127.0.0.1:5300-5301:53-54/udp"_s);

    // A reference made only of refused characters runs nothing.
    const int logged = console.logEntries().size();
    await(model.runImageArea().runImage(u"\u00e9 !"_s, config));
    EXPECT_EQ(console.lastCommand(), u"container run (invalid reference)"_s);
    EXPECT_EQ(console.lastError(), u"Invalid image reference. Raw: [\u00e9 !] Sanitized: []"_s);
    EXPECT_EQ(console.logEntries().size(), logged);
}

TEST_F(OperationsAgainstSim, OverrideMountsThePassThroughOrThePatchedScript)
{
    const QString site = home.path() + u"/site"_s;
    RunImageConfig config;
    config.detach = true;
    config.name = u"php"_s;
    config.overrideEntrypoint = true;
    config.volumes = {mount(u"~/site"_s, u"/var/www/html"_s)};
    await(model.runImageArea().runImage(u"php:8.3-apache"_s, config));

    const QString script = entrypointsFolder() + u"/entrypoint_php_8.3-apache.sh"_s;
    EXPECT_EQ(console.lastCommand(),
              u"container run -d --name php -v "_s + script +
                  u":/usr/local/bin/entrypoint.sh --entrypoint /usr/local/bin/entrypoint.sh "
                  u"-v "_s +
                  site + u":/var/www/html php:8.3-apache apache2-foreground"_s);
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text.size(), 36);
    EXPECT_EQ(QString::fromUtf8(text), passThroughEntrypointScript);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(script).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_TRUE(QFileInfo(site).isDir());
    ASSERT_TRUE(row(u"php"_s));
    EXPECT_EQ(row(u"php"_s)->state, u"running"_s); // no chown refused on the bind mount

    // The image's own script without its ownership changes, from the probe.
    std::optional<ProtectedScript> patched =
        await(model.entrypointScripts().createPatchedEntrypointScript(u"php:8.3-apache"_s));
    ASSERT_TRUE(patched);
    QFile patchedFile(patched->path());
    ASSERT_TRUE(patchedFile.open(QIODevice::ReadOnly));
    const QString patchedText = QString::fromUtf8(patchedFile.readAll());
    EXPECT_FALSE(patchedText.contains(u"chown"_s));
    EXPECT_TRUE(patchedText.contains(u"exec \"$@\""_s));
    config.name = u"php2"_s;
    config.customEntrypointPath = patched->path();
    await(model.runImageArea().runImage(u"php:8.3-apache"_s, config));
    EXPECT_TRUE(
        console.lastCommand().contains(u"-v "_s + patched->path() + u":/usr/local/bin/entrypoint.sh"_s));
    ASSERT_TRUE(row(u"php2"_s));
    EXPECT_EQ(row(u"php2"_s)->state, u"running"_s);
    const QString patchedPath = patched->path();
    EXPECT_TRUE(
        model.entrypointScripts().entrypointScriptGuard().isProtected(patchedPath)); // still kept here
    patched.reset();
    EXPECT_FALSE(model.entrypointScripts().entrypointScriptGuard().isProtected(patchedPath));
}

TEST_F(OperationsAgainstSim, RecreateStopsDeletesAndRunsWithTheNewResources)
{
    RunImageConfig config;
    config.detach = true;
    config.name = u"site"_s;
    config.overrideEntrypoint = true;
    config.ports = {RunPortMapping{.hostPort = u"8081"_s, .containerPort = u"80"_s}};
    config.volumes = {mount(home.path() + u"/www"_s, u"/var/www/html"_s), mount(u"cache"_s, u"/cache"_s)};
    config.environment = {RunEnvVar{{}, u"MODE"_s, u"prod"_s}};
    await(model.runImageArea().runImage(u"php:8.3-apache"_s, config));
    const auto before = row(u"site"_s);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->state, u"running"_s);
    const QString script = entrypointScriptMount(before->raw).hostPath;
    ASSERT_FALSE(script.isEmpty());

    const qsizetype logged = console.logEntries().size();
    await(model.runImageArea().recreateContainer(*before, u"2"_s, u"1g"_s));
    const QStringList commands = loggedCommands().mid(logged);
    ASSERT_GE(commands.size(), 5);
    // Proven first under a passing name, then stopped, deleted and run again.
    EXPECT_TRUE(commands.at(0).startsWith(u"container create --name moorline-check-"_s));
    EXPECT_EQ(commands.at(1), u"container delete "_s + commands.at(0).section(u' ', 3, 3));
    EXPECT_EQ(commands.at(2), u"container stop site"_s);
    EXPECT_EQ(commands.at(3), u"container delete site"_s);
    const QString run = commands.at(4);
    EXPECT_TRUE(run.startsWith(u"container run -d --name site --cpus 2 --memory 1g --entrypoint "
                               u"/usr/local/bin/entrypoint.sh -p 8081:80 -v "_s +
                               script + u":/usr/local/bin/entrypoint.sh -v "_s + home.path() +
                               u"/www:/var/www/html -v cache:/cache -e "_s))
        << run.toStdString();
    EXPECT_TRUE(run.endsWith(u" docker.io/library/php:8.3-apache apache2-foreground"_s)) << run.toStdString();
    EXPECT_TRUE(run.contains(u"-e MODE=prod"_s));
    EXPECT_EQ(console.lastError(), QString()) << console.lastRawError().toStdString();

    const auto after = row(u"site"_s);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->state, u"running"_s);
    EXPECT_EQ(containerResources(after->raw), (ContainerResources{u"2"_s, u"1g"_s}));
    EXPECT_EQ(after->portsText(), u"8081:80"_s);
    EXPECT_EQ(containerMounts(after->raw), containerMounts(before->raw));
    EXPECT_EQ(containerProcess(after->raw), containerProcess(before->raw));
    EXPECT_TRUE(QFileInfo::exists(script)); // still mounted: the sweep keeps it
    EXPECT_FALSE(model.entrypointScripts().entrypointScriptGuard().isProtected(script));
}

TEST_F(OperationsAgainstSim, RecreateKeepsVolumesTmpfsPortsAndWhatTheContainerRuns)
{
    ASSERT_TRUE(QDir().mkpath(home.path() + u"/site"_s));
    const CLIResult made =
        tool({u"run"_s, u"-d"_s, u"--name"_s, u"keep"_s, u"-p"_s, u"127.0.0.1:8090-8091:80-81/udp"_s,
              u"--tmpfs"_s, u"/scratch"_s, u"--mount"_s, u"type=tmpfs,target=/cache,size=64m"_s, u"-v"_s,
              u"data:/data"_s, u"-v"_s, u"/anonymous"_s, u"-v"_s, home.path() + u"/site:/srv:ro"_s,
              u"alpine:3.20"_s, u"sleep"_s, u"100"_s});
    ASSERT_EQ(made.exitCode, 0) << made.stderr.toStdString();
    const auto before = row(u"keep"_s);
    ASSERT_TRUE(before);

    await(model.runImageArea().recreateContainer(*before, u"3"_s, u"512m"_s));
    EXPECT_EQ(console.lastError(), QString()) << console.lastRawError().toStdString();
    const auto after = row(u"keep"_s);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->state, u"running"_s);
    EXPECT_EQ(containerResources(after->raw), (ContainerResources{u"3"_s, u"512m"_s}));
    // The same volumes (the anonymous one too), tmpfs mounts, bind mount, ports and process.
    EXPECT_EQ(containerMounts(after->raw), containerMounts(before->raw));
    EXPECT_EQ(containerPublishedPorts(after->raw), containerPublishedPorts(before->raw));
    EXPECT_EQ(containerProcess(after->raw), (ContainerProcess{u"sleep"_s, QStringList{u"100"_s}}));
    const CLIResult volumes = tool({u"volume"_s, u"list"_s, u"--quiet"_s});
    EXPECT_EQ(volumes.stdout.split(u'\n', Qt::SkipEmptyParts).size(), 2) << volumes.stdout.toStdString();
}

TEST_F(OperationsAgainstSim, RefusedRecreateLeavesTheContainerAsItWas)
{
    const CLIResult made = tool({u"run"_s, u"-d"_s, u"--name"_s, u"web"_s, u"--cpus"_s, u"2"_s, u"--memory"_s,
                                 u"1g"_s, u"nginx:latest"_s});
    ASSERT_EQ(made.exitCode, 0) << made.stderr.toStdString();
    const auto before = row(u"web"_s);
    ASSERT_TRUE(before);
    struct Case {
        QString cpus;
        QString memory;
        QString message;
    };
    const Case cases[] = {
        {u"1.5"_s, u"1g"_s, u"CPUs must be a whole number"_s},
        {u"2"_s, u"512"_s, u"has no unit"_s},
        {u"2"_s, u"100m"_s, u"below the 200 MiB"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cpus.toStdString() + " " + c.memory.toStdString());
        const qsizetype logged = console.logEntries().size();
        await(model.runImageArea().recreateContainer(*before, c.cpus, c.memory));
        EXPECT_EQ(console.logEntries().size(), logged); // nothing ran: no stop, no delete
        EXPECT_TRUE(console.lastError().contains(c.message)) << console.lastError().toStdString();
        EXPECT_TRUE(console.lastError().endsWith(u"The container web was left as it was."_s));
        EXPECT_TRUE(console.lastCommand().startsWith(u"container run -d --name web"_s));
        const auto after = row(u"web"_s);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->state, u"running"_s);
        EXPECT_EQ(after->raw, before->raw);
    }
}

TEST_F(OperationsAgainstSim, RunFollowsTheContainerWhoseIdItPrinted)
{
    // Several containers, listed in an order that changes from call to call.
    sim.setVariable("CONTAINER_SIM_SEED", u"ids"_s);
    for (const QString &name : {u"one"_s, u"two"_s, u"three"_s, u"four"_s}) {
        const CLIResult made =
            tool({u"run"_s, u"-d"_s, u"--name"_s, name, u"-v"_s, u"data:/"_s + name, u"redis:7"_s});
        ASSERT_EQ(made.exitCode, 0) << made.stderr.toStdString();
    }
    RunImageConfig config;
    config.detach = true;
    config.volumes = {mount(u"fresh"_s, u"/fresh"_s)}; // new: data is left to its containers
    const qsizetype logged = console.logEntries().size();
    await(model.runImageArea().runImage(u"redis:7"_s, config));
    const QList<LogEntry> log = console.logEntries().mid(logged);
    ASSERT_FALSE(log.isEmpty());
    ASSERT_TRUE(log.first().command.startsWith(u"container run -d"_s));
    const QString id = log.first().output.trimmed();
    ASSERT_FALSE(id.isEmpty());
    // The volume is given to the user of the new container, at its own mount point.
    EXPECT_EQ(console.lastCommand(), u"container exec "_s + id + u" sh -c 'chown -R 0:0 /fresh'"_s);

    // An imported run without a name is remembered for auto-start under its printed id.
    await(model.commandImportArea().runImportedCommand(u"docker run -d --restart unless-stopped redis:7"_s,
                                                       false, QString()));
    const QString imported = console.lastOutput().section(u'\n', 0, 0).trimmed();
    ASSERT_FALSE(imported.isEmpty());
    EXPECT_EQ(model.settings().autoStartContainers(), QSet<QString>{imported});
}

TEST_F(OperationsAgainstSim, OpenBindMountsOpensHostFoldersOnly)
{
    const QString site = home.path() + u"/site"_s;
    ASSERT_TRUE(QDir().mkpath(site));
    ASSERT_EQ(tool({u"run"_s, u"-d"_s, u"--name"_s, u"stores"_s, u"-v"_s, u"data:/data"_s, u"-v"_s,
                    u"/anon"_s, u"--tmpfs"_s, u"/tmp"_s, u"redis:7"_s})
                  .exitCode,
              0);
    ASSERT_EQ(tool({u"run"_s, u"-d"_s, u"--name"_s, u"mixed"_s, u"-v"_s, u"data:/data"_s, u"-v"_s,
                    site + u":/srv"_s, u"nginx:latest"_s})
                  .exitCode,
              0);
    const auto stores = row(u"stores"_s);
    ASSERT_TRUE(stores);
    model.containerArea().openBindMounts(*stores);
    EXPECT_EQ(console.lastError(), u"No host bind mounts found for this container."_s);
    EXPECT_TRUE(desktop->shownInFileViewer.isEmpty());

    const auto mixed = row(u"mixed"_s);
    ASSERT_TRUE(mixed);
    model.containerArea().openBindMounts(*mixed);
    EXPECT_EQ(desktop->shownInFileViewer, QList<QStringList>{QStringList{site}});
}

TEST_F(OperationsAgainstSim, VolumePermissionsFindTheVolumeByItsWholeName)
{
    ASSERT_EQ(tool({u"run"_s, u"-d"_s, u"--name"_s, u"pair"_s, u"-v"_s, u"web2:/second"_s, u"-v"_s,
                    u"web:/first"_s, u"redis:7"_s})
                  .exitCode,
              0);
    const auto pair = row(u"pair"_s);
    ASSERT_TRUE(pair);
    await(model.volumeArea().fixVolumePermissions(u"web"_s, *pair));
    EXPECT_EQ(console.lastCommand(), u"container exec pair sh -c 'chown -R 0:0 /first'"_s);
}

TEST_F(OperationsAgainstSim, ValuesTheToolRefusesRunNothing)
{
    struct Case {
        const char *what;
        QString typed;
        QString shown; // the command that would have run
        QString message;
    };
    const Case cases[] = {
        {"fractional CPUs", u"docker run -d --name half --cpus 1.5 nginx:latest"_s,
         u"container run -d --name half --cpus 1.5 nginx:latest"_s,
         u"CPUs must be a whole number, such as 2: the container tool does not take \"1.5\"."_s},
        {"memory without a unit", u"run -d --name tiny -m 512 -v ~/tiny:/srv nginx:latest"_s,
         u"container run -d --name tiny -m 512 -v '~/tiny:/srv' nginx:latest"_s,
         u"Memory \"512\" has no unit, so the container tool reads it as bytes, below the 200 MiB a "
         u"container "
         u"needs. Add a unit, such as 512m or 2g."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype logged = console.logEntries().size();
        await(model.commandImportArea().runImportedCommand(c.typed, true, QString()));
        EXPECT_EQ(console.lastCommand(), c.shown);
        EXPECT_EQ(console.lastError(), c.message);
        EXPECT_EQ(console.logEntries().size(), logged);
    }
    // Nothing was prepared either: no script, no folder, no container.
    EXPECT_FALSE(QFileInfo::exists(entrypointsFolder()));
    EXPECT_FALSE(QFileInfo::exists(home.path() + u"/tiny"_s));
    EXPECT_TRUE(tool({u"list"_s, u"--all"_s, u"--quiet"_s}).stdout.trimmed().isEmpty());

    // The same check for the run sheet's values, its extra arguments included.
    RunImageConfig config;
    config.detach = true;
    config.extraArgs = u"--cpus=0.5"_s;
    await(model.runImageArea().runImage(u"nginx:latest"_s, config));
    EXPECT_TRUE(console.lastError().startsWith(u"CPUs must be a whole number"_s))
        << console.lastError().toStdString();
    // And its port rows, as the sheet checks them.
    config.extraArgs.clear();
    config.ports = {RunPortMapping{.hostPort = u"8080"_s, .containerPort = u"80"_s, .protocol = u"sctp"_s}};
    const qsizetype logged = console.logEntries().size();
    await(model.runImageArea().runImage(u"nginx:latest"_s, config));
    EXPECT_EQ(console.lastError(), u"Ports, row 1: the protocol is tcp or udp."_s);
    EXPECT_EQ(console.logEntries().size(), logged);
    EXPECT_TRUE(tool({u"list"_s, u"--all"_s, u"--quiet"_s}).stdout.trimmed().isEmpty());
}

TEST_F(OperationsAgainstSim, DockerRunImportAddsAutoStartOnlyForUnlessStopped)
{
    CommandImportArea &import = model.commandImportArea();
    const QString typed =
        u"docker run -d --name web --restart unless-stopped -e 'GREETING=hello world' -p 8080:80 nginx:latest"_s;
    await(import.runImportedCommand(typed, false, QString()));
    // The console and the log name what ran, quoted for a shell: no restart option, the
    // value with a blank one word.
    const QString ran = u"container run -d --name web -e 'GREETING=hello world' -p 8080:80 nginx:latest"_s;
    EXPECT_EQ(console.lastCommand(), ran);
    ASSERT_FALSE(console.logEntries().isEmpty());
    EXPECT_EQ(console.logEntries().last().command, ran);
    EXPECT_EQ(console.lastError(), QString()) << console.lastRawError().toStdString();
    // The tool's own output, then what became of the option it does not have, in the log too.
    const QString kept = u"web\n\n--restart unless-stopped was left out: the container tool has no restart "
                         u"policies. web starts when Moorline starts instead (Auto-start on the Containers "
                         u"tab)."_s;
    EXPECT_EQ(console.lastOutput(), kept);
    EXPECT_EQ(console.logEntries().last().command, ran);
    EXPECT_EQ(console.logEntries().last().output, kept);
    EXPECT_EQ(model.settings().autoStartContainers(), QSet<QString>{u"web"_s});
    const auto web = row(u"web"_s);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->portsText(), u"8080:80"_s);
    EXPECT_FALSE(import.isRunningCommand());
    EXPECT_EQ(import.commandStatusText(), QString());

    await(
        import.runImportedCommand(u"docker run -d --name api --restart always redis:7"_s, false, QString()));
    EXPECT_TRUE(row(u"api"_s));
    EXPECT_EQ(model.settings().autoStartContainers(), QSet<QString>{u"web"_s});
    EXPECT_TRUE(console.lastOutput().startsWith(u"api\n\n--restart always was left out"_s))
        << console.lastOutput().toStdString();

    // A run the tool refuses (the name is taken) keeps no wish, not even for the container of that name.
    await(import.runImportedCommand(u"docker run -d --name api --restart unless-stopped redis:7"_s, false,
                                    QString()));
    EXPECT_FALSE(console.lastError().isEmpty());
    EXPECT_TRUE(console.lastOutput().endsWith(u"No container was set to start when Moorline starts."_s))
        << console.lastOutput().toStdString();
    EXPECT_EQ(model.settings().autoStartContainers(), QSet<QString>{u"web"_s});

    // A docker command other than run has no counterpart: refused, nothing runs.
    const qsizetype logged = console.logEntries().size();
    await(import.runImportedCommand(u"docker ps -a"_s, false, QString()));
    EXPECT_EQ(console.lastCommand(), u"docker ps -a"_s);
    EXPECT_TRUE(
        console.lastError().startsWith(u"Only docker run commands can be imported, not \"docker ps\"."_s))
        << console.lastError().toStdString();
    EXPECT_EQ(console.logEntries().size(), logged);
}

TEST_F(OperationsAgainstSim, PermissionFixPicksTheOwnerTheContainerNeeds)
{
    struct Case {
        const char *image;
        const char *name;
        const char *owner;
        bool updated; // a non-root user may not change owners in the stand-in
    };
    const Case cases[] = {
        {"nginxinc/nginx-unprivileged:latest", "unpriv", "101:101", false}, // the container's own user
        {"php:8.3-apache", "php", "33:33", true},                           // root: the web root's owner
        {"nginx:latest", "nginx", "0:0", true}, // root: the web root's owner, though www-data exists
        {"httpd:2.4", "httpd", "33:33", true},  // root: the www-data account
        {"redis:7", "redis", "0:0", true},      // root and the group id reported
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        const QString name = QString::fromUtf8(c.name);
        RunImageConfig config;
        config.detach = true;
        config.name = name;
        config.volumes = {mount(name + u"-data"_s, u"/appdata"_s)};
        await(model.runImageArea().runImage(QString::fromUtf8(c.image), config));
        const QString display = u"container exec "_s + name + u" sh -c 'chown -R "_s +
                                QString::fromUtf8(c.owner) + u" /appdata'"_s;
        EXPECT_EQ(console.lastCommand(), display);
        if (c.updated) {
            EXPECT_EQ(console.lastOutput(), u"Permissions updated."_s)
                << console.lastRawError().toStdString();
        }
    }

    // Asked for by hand: a stopped container cannot tell its ids.
    ASSERT_EQ(tool({u"stop"_s, u"redis"_s}).exitCode, 0);
    const auto stopped = row(u"redis"_s);
    ASSERT_TRUE(stopped);
    await(model.volumeArea().fixVolumePermissions(u"/Users/me/site"_s, *stopped));
    EXPECT_EQ(console.lastCommand(), u"container exec redis id"_s);
    EXPECT_EQ(console.lastError(), u"Unable to read UID/GID from container. Make sure it is running."_s);
    EXPECT_EQ(console.lastOutput(), QString());

    // A bind path is no volume name: refused once the ids have been read.
    const auto running = row(u"httpd"_s);
    ASSERT_TRUE(running);
    await(model.volumeArea().fixVolumePermissions(u"/Users/me/site"_s, *running));
    EXPECT_EQ(console.lastCommand(), u"volume fix permissions"_s);
    EXPECT_EQ(console.lastError(), u"Invalid volume name. Please use a named volume (no slashes)."_s);
    await(model.volumeArea().fixVolumePermissions(u"elsewhere"_s, *running));
    EXPECT_EQ(console.lastError(), u"Selected volume is not mounted in the chosen container."_s);
}

TEST_F(OperationsAgainstSim, RefusedChownInTheLogEndsTheErrorWithTheRemedy)
{
    const QString site = home.path() + u"/site"_s;
    RunImageConfig config;
    config.detach = true;
    config.name = u"legacy"_s;
    config.volumes = {mount(site, u"/var/www/html"_s)};
    await(model.runImageArea().runImage(u"php:8.3-apache"_s, config));
    ASSERT_TRUE(row(u"legacy"_s));
    EXPECT_NE(row(u"legacy"_s)->state, u"running"_s);
    const QString remedy =
        u"The container could not change the owner of its files. To give the host folders to "
        u"its user, run:\nsudo chown -R UID:GID "_s +
        site;
    EXPECT_TRUE(console.lastError().endsWith(remedy)) << console.lastError().toStdString();
    EXPECT_TRUE(console.lastRawError().endsWith(remedy));
    EXPECT_TRUE(console.logEntries().last().error.endsWith(remedy));
    // The run exited 0, but its container could not start: the log says it failed.
    EXPECT_EQ(console.logEntries().last().status, LogStatus{LogStatus::Failed});
    EXPECT_TRUE(console.lastCommand().startsWith(u"container run -d --name legacy"_s));

    // The same through an imported command line, its host path written with "~".
    await(model.commandImportArea().runImportedCommand(
        u"docker run -d --name legacy2 -v ~/site2:/var/www/html php:8.3-apache"_s, false, QString()));
    EXPECT_TRUE(console.lastError().endsWith(u"sudo chown -R UID:GID "_s + home.path() + u"/site2"_s))
        << console.lastError().toStdString();
    EXPECT_TRUE(QFileInfo(home.path() + u"/site2"_s).isDir());

    // A container that starts cleanly gets no remedy.
    await(model.commandImportArea().runImportedCommand(u"docker run -d --name clean nginx:latest"_s, false,
                                                       QString()));
    EXPECT_EQ(console.lastError(), QString());
}

TEST_F(OperationsAgainstSim, ImportRemedyNamesTheUsersFoldersNeverTheScript)
{
    // The replaced entrypoint runs the command, whose ownership change the bind mount refuses.
    await(model.commandImportArea().runImportedCommand(
        u"docker run --name owner -v ~/site:/srv alpine:3.20 sh -c \"chown -R 1:1 /srv\""_s, true,
        QString()));
    const QString error = console.lastError();
    EXPECT_TRUE(error.endsWith(u"run:\nsudo chown -R UID:GID "_s + home.path() + u"/site"_s))
        << error.toStdString();
    EXPECT_FALSE(error.contains(u"entrypoint_"_s)) << error.toStdString();
    EXPECT_TRUE(console.logEntries().last().error.endsWith(home.path() + u"/site"_s));
}

TEST_F(OperationsAgainstSim, VolumesAndNetworksOfTheCurrentTool)
{
    await(model.volumeArea().createVolume(u"webdata"_s));
    EXPECT_EQ(console.lastCommand(), u"container volume create webdata"_s);
    ASSERT_EQ(model.volumeArea().volumes().size(), 1);
    VolumeListItem volume = model.volumeArea().volumes().first();
    await(model.volumeArea().revealVolume(volume));
    EXPECT_EQ(console.lastCommand(), u"open volume webdata"_s);
    EXPECT_EQ(console.lastOutput(), appRoot + u"/volumes/webdata"_s);
    volume.raw = {}; // as if the list had not said: inspect it
    await(model.volumeArea().revealVolume(volume));
    EXPECT_EQ(console.lastOutput(), appRoot + u"/volumes/webdata"_s);
    EXPECT_EQ(desktop->shownInFileViewer.size(), 2);
    await(model.volumeArea().deleteVolume(volume));
    EXPECT_TRUE(model.volumeArea().volumes().isEmpty());

    await(model.networkArea().createNetwork(u"backend"_s));
    await(model.networkArea().createNetwork(u"backend"_s));
    EXPECT_FALSE(console.lastError().isEmpty());
    bool found = false;
    for (const NetworkListItem &network : model.networkArea().networks()) {
        if (network.name == u"backend")
            found = network.driver == u"nat";
    }
    EXPECT_TRUE(found);
}

// Inspect has no format option on today's tool: an image's digest and a volume's folder come
// from the plain form, one run each, none refused.
TEST_F(OperationsAgainstSim, InspectSendsThePlainFormOnly)
{
    ASSERT_EQ(tool({u"image"_s, u"pull"_s, u"nginx:latest"_s}).exitCode, 0);
    ASSERT_EQ(tool({u"volume"_s, u"create"_s, u"webdata"_s}).exitCode, 0);
    const auto watched = std::make_shared<test::WatchedToolRunner>(runner);
    ContainerViewModel local{ViewModelServices{watched, clock, Endpoints{}, desktop}};

    const std::optional<QString> digest = await(local.imageArea().localImageDigest(u"nginx:latest"_s));
    ASSERT_TRUE(digest.has_value());
    EXPECT_TRUE(digest->startsWith(u"sha256:"_s)) << digest->toStdString();
    EXPECT_EQ(await(local.volumeArea().inspectVolumeMountpoint(u"webdata"_s)),
              std::optional<QString>(appRoot + u"/volumes/webdata"_s));
    EXPECT_EQ(watched->commandLines(),
              (QStringList{u"image inspect nginx:latest"_s, u"volume inspect webdata"_s}));
    EXPECT_EQ(watched->refused(), QStringList());
}
