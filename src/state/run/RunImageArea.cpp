#include "state/run/RunImageArea.h"

#include "records/ContainerReaders.h"
#include "state/containers/ContainersArea.h"
#include "state/containers/EntrypointScripts.h"
#include "state/run/PermissionRemedy.h"
#include "state/run/RunArguments.h"
#include "state/volumes/OwnershipProbes.h"
#include "state/volumes/VolumesArea.h"
#include "state/window/CommandConsole.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace moorline {

namespace {

const QString permissionRemedyIntro =
    u"The container could not change the owner of its files. To give the host folders to its user, run:"_s;

} // namespace

RunImageArea::RunImageArea(AreaContext context, EntrypointScripts *scripts, ContainersArea *containers,
                           VolumesArea *volumes, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_scripts(scripts), m_containers(containers),
      m_volumes(volumes)
{
}

void RunImageArea::countRun(int change)
{
    m_activeRuns += change;
    m_isRunningImage = m_activeRuns > 0;
}

void RunImageArea::noteRunContainerName(const QString &name)
{
    m_lastRunContainerName = name;
}

void RunImageArea::createVolumeHostDirectories(const QList<RunVolumeMapping> &volumes)
{
    for (const RunVolumeMapping &volume : volumes) {
        if (const auto failure = createMissingHostFolder(volume.hostPath))
            m_context.console->showError(*failure);
    }
}

QCoro::Task<QStringList> RunImageArea::fallbackCommand(QString reference)
{
    const auto script = co_await m_scripts->probeEntrypointScript(reference);
    const QString lower = script ? script->toLower() : QString();
    if (!lower.contains(u"apache2-foreground") && lower.contains(u"httpd-foreground"))
        co_return QStringList{u"httpd-foreground"_s};
    co_return QStringList{u"apache2-foreground"_s};
}

QCoro::Task<std::optional<QString>> RunImageArea::latestContainerName()
{
    if (!m_lastRunContainerName.value().isEmpty())
        co_return QString(m_lastRunContainerName.value());
    const auto runner = m_context.runner;
    const QStringList listArgs{u"list"_s, u"--all"_s, u"--format"_s, u"json"_s};
    const CLIResult result = co_await runner->run(listArgs);
    if (result.exitCode != 0)
        co_return std::nullopt;
    co_return lastContainerNameInList(result.stdout.toUtf8());
}

QCoro::Task<> RunImageArea::runImage(QString reference, RunImageConfig config)
{
    co_await runImageWithOutcome(std::move(reference), std::move(config));
}

QCoro::Task<RunImageOutcome> RunImageArea::runImageWithOutcome(QString reference, RunImageConfig config)
{
    QPointer<RunImageArea> self(this);
    const auto clock = m_context.clock;
    CommandConsole *console = m_context.console;
    RunImageOutcome outcome;

    const QString image = sanitizeImageReference(reference);
    if (image.isEmpty()) {
        console->showRun(u"container run (invalid reference)"_s, QString(), QString(),
                         invalidImageReferenceMessage(reference));
        co_return outcome;
    }
    countRun(+1);
    const QStringList hostPaths = bindHostPaths(config.volumes);
    createVolumeHostDirectories(config.volumes);
    co_await clock->sleep(1s);
    if (!self)
        co_return outcome;

    m_lastRunContainerName = config.name;
    QString script;
    if (config.overrideEntrypoint) {
        script = !config.customEntrypointPath.isEmpty()
                     ? config.customEntrypointPath
                     : m_scripts->writeEntrypointScript(image).value_or(QString());
        if (!script.isEmpty()) {
            co_await clock->sleep(1s);
            if (!self)
                co_return outcome;
        }
    }
    QStringList args = runImageArguments(image, config, script);
    QStringList command = commandWords(image, config);
    if (command.isEmpty() && config.overrideEntrypoint) {
        command = co_await fallbackCommand(image);
        if (!self)
            co_return outcome;
    }
    args << command;
    outcome.arguments = args;

    const QString label = u"container "_s + args.join(u' ');
    const CLIResult result = co_await console->runCommand(args, label);
    if (!self)
        co_return outcome;
    // The run has mounted its script (or failed): the sweep may judge it from now on.
    if (!script.isEmpty())
        m_scripts->entrypointScriptGuard().release(script);
    outcome.result = result;

    std::optional<QString> name = config.name;
    if (config.name.isEmpty()) {
        name = co_await latestContainerName();
        if (!self)
            co_return outcome;
    }
    const QString checked = name.value_or(QString());
    co_await showPermissionRemedy(checked, hostPaths);
    if (!self)
        co_return outcome;
    co_await m_containers->refreshContainers(false, true);
    if (!self)
        co_return outcome;
    if (name) {
        const QStringList volumes = namedVolumes(config.volumes);
        co_await fixNamedVolumes(*name, volumes);
    }
    if (self)
        countRun(-1);
    co_return outcome;
}

QCoro::Task<> RunImageArea::showPermissionRemedy(QString containerName, QStringList hostPaths)
{
    QPointer<RunImageArea> self(this);
    CommandConsole *console = m_context.console;
    const QString message =
        console->lastRawError().isEmpty() ? console->lastOutput() : console->lastRawError();
    const auto runner = m_context.runner;
    const auto remedy = co_await permissionRemedyAfterRun(runner, message, containerName, hostPaths);
    if (self && remedy)
        console->appendToLastError(permissionRemedyIntro + u'\n' + *remedy);
}

QCoro::Task<> RunImageArea::fixNamedVolumes(QString containerName, QStringList volumeNames)
{
    QPointer<RunImageArea> self(this);
    if (volumeNames.isEmpty())
        co_return;
    const QList<ContainerListItem> containers = m_containers->containers();
    for (const ContainerListItem &container : containers) {
        if (container.name != containerName && container.id != containerName)
            continue;
        if (!container.state.toLower().contains(u"running"))
            co_return;
        for (const QString &volume : std::as_const(volumeNames)) {
            co_await m_volumes->fixVolumePermissions(volume, container);
            if (!self)
                co_return;
        }
        co_return;
    }
}

QCoro::Task<> RunImageArea::recreateContainer(ContainerListItem container, QString cpus, QString memory)
{
    QPointer<RunImageArea> self(this);
    const auto reference = containerImageReference(container.raw);
    if (!reference)
        co_return;

    RunImageConfig config;
    config.name = container.name;
    config.detach = true;
    config.cpus = cpus;
    config.memory = memory;
    const EntrypointScriptMount scriptMount = entrypointScriptMount(container.raw);
    config.overrideEntrypoint = scriptMount.found;
    config.customEntrypointPath = scriptMount.found ? scriptMount.hostPath : QString();
    for (const ContainerPortMapping &port : container.ports) {
        RunPortMapping mapping;
        mapping.hostPort = port.hostPort;
        mapping.containerPort = port.containerPort;
        config.ports.append(mapping);
    }
    for (const RunVolumeMapping &mount : containerMounts(container.raw)) {
        if (mount.containerPath != entrypointScriptContainerPath)
            config.volumes.append(mount);
    }
    config.environment = containerEnvironment(container.raw);
    config.command = containerCommand(container.raw);

    // A reference that cleans to nothing cannot run: refuse before the old container is gone.
    if (sanitizeImageReference(*reference).isEmpty()) {
        co_await runImageWithOutcome(*reference, std::move(config));
        co_return;
    }
    // The sweep must not take the script between the delete and the new run.
    if (!config.customEntrypointPath.isEmpty())
        m_scripts->entrypointScriptGuard().protect(config.customEntrypointPath);

    CommandConsole *console = m_context.console;
    const QStringList stopArgs{u"stop"_s, container.name};
    const QString stopLabel = u"container stop "_s + container.name;
    co_await console->runCommand(stopArgs, stopLabel);
    if (!self)
        co_return;
    const QStringList deleteArgs{u"delete"_s, container.name};
    const QString deleteLabel = u"container delete "_s + container.name;
    co_await console->runCommand(deleteArgs, deleteLabel);
    if (!self)
        co_return;
    const RunImageOutcome outcome = co_await runImageWithOutcome(*reference, std::move(config));
    if (!self)
        co_return;
    if (outcome.result && outcome.result->exitCode != 0)
        console->appendToLastError(u"The container "_s + container.name +
                                   u" was deleted before this run. To create it again, run:\n"_s +
                                   typedCommandLine(outcome.arguments));
}

} // namespace moorline
