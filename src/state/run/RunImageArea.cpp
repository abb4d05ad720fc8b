#include "state/run/RunImageArea.h"

#include "cli/ToolCommand.h"
#include "state/containers/ContainersArea.h"
#include "state/containers/EntrypointScripts.h"
#include "state/images/ImagesArea.h"
#include "state/run/CommandImportArguments.h"
#include "state/run/HomePaths.h"
#include "state/run/PermissionRemedy.h"
#include "state/run/RunArguments.h"
#include "state/run/RunOptionChecks.h"
#include "state/volumes/OwnershipProbes.h"
#include "state/volumes/VolumesArea.h"
#include "state/window/CommandConsole.h"
#include "json/PrettyPrint.h"

#include <QFileInfo>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QString volumesUnknownMessage =
    u"The volumes were left as they are: the volume list could not be read to tell which of them this run "
    u"created. Fix Permissions in Volumes gives a volume to a container's user."_s;

const QString permissionRemedyIntro =
    u"The container could not change the owner of its files. To give the host folders to its user, run:"_s;

} // namespace

RunImageArea::RunImageArea(AreaContext context, EntrypointScripts *scripts, ContainersArea *containers,
                           ImagesArea *images, VolumesArea *volumes, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_scripts(scripts), m_containers(containers),
      m_images(images), m_volumes(volumes)
{
}

QList<ContainerListItem> RunImageArea::listedContainers() const
{
    return m_containers->containers();
}

QList<ImageListItem> RunImageArea::listedImages() const
{
    return m_images->images();
}

void RunImageArea::countRun(int change)
{
    m_activeRuns += change;
    m_isRunningImage = m_activeRuns > 0;
}

ProtectedScript RunImageArea::entrypointScript(const QString &customPath, const QString &key)
{
    if (!customPath.isEmpty())
        return m_scripts->protect(customPath);
    return m_scripts->writeEntrypointScript(key).value_or(ProtectedScript());
}

QCoro::Task<> RunImageArea::createHostFolders(QStringList hostPaths)
{
    const auto clock = m_context.clock;
    QStringList created;
    for (const QString &hostPath : std::as_const(hostPaths)) {
        const QString path = expandHome(hostPath);
        const bool existed = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
        if (const auto failure = createMissingHostFolder(hostPath))
            m_context.console->show({.shownError = *failure});
        else if (!existed && QFileInfo(path).isDir() && !created.contains(path))
            created.append(path);
    }
    if (!created.isEmpty())
        m_context.console->record(
            {u"create host folders"_s,
             u"Created for the bind mounts (they did not exist):\n"_s + created.join(u'\n'), QString(),
             QString()});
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

QCoro::Task<> RunImageArea::runImage(QString reference, RunImageConfig config)
{
    co_await runImageWithOutcome(std::move(reference), std::move(config));
}

QCoro::Task<RunImageOutcome> RunImageArea::runImageWithOutcome(QString reference, RunImageConfig config)
{
    QPointer<RunImageArea> self(this);
    RunImageOutcome outcome;
    CommandConsole *console = m_context.console;
    const QString image = sanitizeImageReference(reference);
    if (image.isEmpty()) {
        console->show({u"container run (invalid reference)"_s, QString(), QString(),
                       invalidImageReferenceMessage(reference)});
        co_return outcome;
    }
    // Values the tool would refuse run nothing (the script mount does not change them).
    const QStringList unprepared = runImageArguments(image, config, QString());
    QList<PublishedPort> ports;
    std::optional<QString> problem = runOptionsProblem(unprepared);
    if (!problem)
        problem = readRunPorts(config.ports, &ports);
    if (problem) {
        console->show({toolCommandText(unprepared), QString(), QString(), *problem});
        co_return outcome;
    }
    countRun(+1);
    // Protected from now on, before whatever prepared it lets it go.
    ProtectedScript script;
    if (config.overrideEntrypoint)
        script = entrypointScript(config.customEntrypointPath, image);
    QStringList hostFolders;
    for (const RunVolumeMapping &volume : std::as_const(config.volumes))
        hostFolders.append(volume.hostPath);
    co_await createHostFolders(hostFolders);
    if (!self)
        co_return outcome;
    const QString scriptPath = script.path();
    outcome.arguments = co_await prepareImageRun(image, config, scriptPath);
    if (!self)
        co_return outcome;
    StartedRun started;
    started.namedVolumes = namedVolumes(config.volumes);
    started.volumesBefore = co_await volumesBeforeRun(started.namedVolumes);
    if (!self)
        co_return outcome;
    const CLIResult result = co_await console->runCommand(outcome.arguments);
    if (!self)
        co_return outcome;
    outcome.result = result;

    started.script = std::move(script);
    started.containerName = startedContainerName(outcome.arguments, result.exitCode, result.stdout);
    started.hostPaths = bindHostPaths(config.volumes);
    // The run left a typed restart option out; the console says so once the container is known.
    auto restartNote = std::make_shared<std::optional<QString>>();
    started.whenNamed = [self, typed = tokenizeArguments(config.extraArgs), succeeded = result.exitCode == 0,
                         restartNote](const std::optional<QString> &name) {
        if (self)
            *restartNote = self->keepRestartPolicy(typed, succeeded ? name : std::nullopt);
    };
    co_await followUpRun(std::move(started));
    if (!self)
        co_return outcome;
    // The follow-up reads the run's own output, so the plain word on it comes after, and only
    // while the console still shows the run as it was recorded.
    const QString note = restartNote->value_or(QString());
    const ConsoleEntry shown = m_context.console->current();
    if (shown.command == toolCommandText(outcome.arguments) &&
        shown.output == joinNonEmpty(prettyPrintedOutput(result.stdout), note) &&
        shown.shownError.value_or(QString()).isEmpty())
        m_context.console->showPlainResult(
            outcome.arguments, result,
            joinNonEmpty(u"Started "_s + (config.name.isEmpty() ? image : config.name), note));
    countRun(-1);
    co_return outcome;
}

QCoro::Task<QStringList> RunImageArea::prepareImageRun(QString image, RunImageConfig config,
                                                       QString scriptPath)
{
    QPointer<RunImageArea> self(this);
    const auto clock = m_context.clock;
    if (!scriptPath.isEmpty()) {
        const std::chrono::milliseconds pause = entrypointScriptPause;
        co_await clock->sleep(pause);
        if (!self)
            co_return QStringList();
    }
    QStringList arguments = runImageArguments(image, config, scriptPath);
    QStringList command = commandWords(image, config);
    if (command.isEmpty() && config.overrideEntrypoint)
        command = co_await fallbackCommand(image);
    arguments << command;
    co_return arguments;
}

QCoro::Task<std::optional<QSet<QString>>> RunImageArea::volumesBeforeRun(QStringList namedVolumes)
{
    if (namedVolumes.isEmpty())
        co_return QSet<QString>();
    co_return co_await m_volumes->listedVolumeNames();
}

std::optional<QString> RunImageArea::keepRestartPolicy(const QStringList &typed,
                                                       const std::optional<QString> &started)
{
    std::optional<QString> kept;
    if (started && restartPolicy(typed).value_or(QString()).toLower() == keptRestartPolicy) {
        kept = started;
        m_containers->addAutoStart(*kept);
    }
    const std::optional<QString> note = restartPolicyNote(typed, kept);
    if (note) {
        CommandConsole *console = m_context.console;
        console->record(console->current().withOutputLine(*note), LogAs::AmendmentOfLast);
    }
    return note;
}

QCoro::Task<> RunImageArea::followUpRun(StartedRun run)
{
    QPointer<RunImageArea> self(this);
    // The run has mounted its script (or failed): the sweep may judge it from now on.
    run.script = ProtectedScript();
    const std::optional<QString> name = run.containerName;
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
        co_await fixCreatedVolumes(*name, run.namedVolumes, run.volumesBefore);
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

QCoro::Task<> RunImageArea::fixCreatedVolumes(QString containerName, QStringList volumeNames,
                                              std::optional<QSet<QString>> volumesBefore)
{
    QPointer<RunImageArea> self(this);
    if (volumeNames.isEmpty())
        co_return;
    const QList<ContainerListItem> containers = m_containers->containers();
    const auto found = std::find_if(containers.begin(), containers.end(), [&](const ContainerListItem &row) {
        return row.name == containerName || row.id == containerName;
    });
    if (found == containers.end() || !found->state.toLower().contains(u"running"))
        co_return;
    if (!volumesBefore) {
        m_context.console->record(
            ConsoleEntry::note(u"volume fix permissions"_s, QString(), volumesUnknownMessage));
        co_return;
    }
    // A volume that was there before holds someone's files: only the user changes their owner.
    for (const QString &volume : std::as_const(volumeNames)) {
        if (volumesBefore->contains(volume))
            continue;
        co_await m_volumes->fixVolumePermissions(volume, *found);
        if (!self)
            co_return;
    }
}

} // namespace moorline
