#include "state/run/RunImageArea.h"

#include "cli/ToolCommand.h"
#include "records/ContainerReaders.h"
#include "state/containers/ContainersArea.h"
#include "state/containers/EntrypointScripts.h"
#include "state/images/ImagesArea.h"
#include "state/run/PermissionRemedy.h"
#include "state/run/RunArguments.h"
#include "state/volumes/OwnershipProbes.h"
#include "state/volumes/VolumesArea.h"
#include "state/window/CommandConsole.h"
#include "json/PrettyPrint.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QString permissionRemedyIntro =
    u"The container could not change the owner of its files. To give the host folders to its user, run:"_s;

} // namespace

RunImageArea::RunImageArea(AreaContext context, EntrypointScripts *scripts, ContainersArea *containers,
                           ImagesArea *images, VolumesArea *volumes, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_scripts(scripts), m_containers(containers),
      m_images(images), m_volumes(volumes)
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

QString RunImageArea::entrypointScript(const QString &customPath, const QString &key)
{
    if (!customPath.isEmpty())
        return customPath;
    return m_scripts->writeEntrypointScript(key).value_or(QString());
}

QCoro::Task<> RunImageArea::createHostFolders(QStringList hostPaths)
{
    const auto clock = m_context.clock;
    for (const QString &hostPath : std::as_const(hostPaths)) {
        if (const auto failure = createMissingHostFolder(hostPath))
            m_context.console->show({.shownError = *failure});
    }
    const std::chrono::milliseconds pause = hostFolderPause;
    co_await clock->sleep(pause);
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
    RunImageOutcome outcome;
    const QString image = sanitizeImageReference(reference);
    if (image.isEmpty()) {
        m_context.console->show({u"container run (invalid reference)"_s, QString(), QString(),
                                 invalidImageReferenceMessage(reference)});
        co_return outcome;
    }
    countRun(+1);
    QStringList hostFolders;
    for (const RunVolumeMapping &volume : std::as_const(config.volumes))
        hostFolders.append(volume.hostPath);
    co_await createHostFolders(hostFolders);
    if (!self)
        co_return outcome;
    const PreparedRun prepared = co_await prepareImageRun(image, config);
    if (!self)
        co_return outcome;
    outcome.arguments = prepared.arguments;
    const CLIResult result = co_await m_context.console->runCommand(prepared.arguments);
    if (!self)
        co_return outcome;
    outcome.result = result;

    StartedRun started;
    started.script = prepared.script;
    if (!config.name.isEmpty())
        started.containerName = config.name;
    started.hostPaths = bindHostPaths(config.volumes);
    started.namedVolumes = namedVolumes(config.volumes);
    co_await followUpRun(std::move(started));
    if (!self)
        co_return outcome;
    // The follow-up reads the run's own output, so the plain word on it comes after, and only
    // while the console still shows the run as it was recorded.
    const ConsoleEntry shown = m_context.console->current();
    if (shown.command == toolCommandText(prepared.arguments) &&
        shown.output == prettyPrintedOutput(result.stdout) && shown.shownError.value_or(QString()).isEmpty())
        m_context.console->showPlainResult(prepared.arguments, result,
                                           u"Started "_s + (config.name.isEmpty() ? image : config.name));
    countRun(-1);
    co_return outcome;
}

QCoro::Task<RunImageArea::PreparedRun> RunImageArea::prepareImageRun(QString image, RunImageConfig config)
{
    QPointer<RunImageArea> self(this);
    const auto clock = m_context.clock;
    PreparedRun prepared;
    m_lastRunContainerName = config.name;
    if (config.overrideEntrypoint) {
        prepared.script = entrypointScript(config.customEntrypointPath, image);
        if (!prepared.script.isEmpty()) {
            const std::chrono::milliseconds pause = entrypointScriptPause;
            co_await clock->sleep(pause);
            if (!self)
                co_return prepared;
        }
    }
    prepared.arguments = runImageArguments(image, config, prepared.script);
    QStringList command = commandWords(image, config);
    if (command.isEmpty() && config.overrideEntrypoint)
        command = co_await fallbackCommand(image);
    prepared.arguments << command;
    co_return prepared;
}

QCoro::Task<> RunImageArea::followUpRun(StartedRun run)
{
    QPointer<RunImageArea> self(this);
    // The run has mounted its script (or failed): the sweep may judge it from now on.
    if (!run.script.isEmpty())
        m_scripts->entrypointScriptGuard().release(run.script);
    std::optional<QString> name = run.containerName;
    if (!name) {
        name = co_await latestContainerName();
        if (!self)
            co_return;
    }
    if (run.whenNamed)
        run.whenNamed(name);
    if (run.checkOwnership) {
        const QString checked = name.value_or(QString());
        co_await showPermissionRemedy(checked, run.hostPaths);
        if (!self)
            co_return;
    }
    if (run.reload == StartedRun::Reload::Nothing)
        co_return;
    co_await m_containers->refreshContainers(ReloadRecording::Silent, RunningContainers::Remember);
    if (self && run.reload == StartedRun::Reload::ContainersAndImages)
        co_await m_images->refreshImages(ReloadRecording::Silent);
    if (self && name)
        co_await fixNamedVolumes(*name, run.namedVolumes);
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
        console->record(console->current().withErrorParagraph(permissionRemedyIntro + u'\n' + *remedy),
                        LogAs::AmendmentOfLast);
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
    co_await console->runCommand(stopArgs);
    if (!self)
        co_return;
    const QStringList deleteArgs{u"delete"_s, container.name};
    co_await console->runCommand(deleteArgs);
    if (!self)
        co_return;
    const RunImageOutcome outcome = co_await runImageWithOutcome(*reference, std::move(config));
    if (!self)
        co_return;
    if (outcome.result && outcome.result->exitCode != 0) {
        const QString recreateHint = u"The container "_s + container.name +
                                     u" was deleted before this run. To create it again, run:\n"_s +
                                     typedCommandLine(outcome.arguments);
        console->record(console->current().withErrorParagraph(recreateHint), LogAs::AmendmentOfLast);
    }
}

} // namespace moorline
