#include "state/volumes/VolumesArea.h"

#include "cli/ToolCommand.h"
#include "platform/PlatformActions.h"
#include "state/containers/ContainersArea.h"
#include "state/volumes/OwnershipProbes.h"
#include "state/volumes/VolumePermissions.h"
#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"
#include "state/window/ListReload.h"
#include "json/PrettyPrint.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

VolumesArea::VolumesArea(AreaContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

QCoro::Task<> VolumesArea::refreshVolumes(ReloadRecording recording)
{
    co_await reloadListProperty(this, &VolumesArea::m_volumes, &VolumesArea::m_volumeReloads,
                                &VolumesArea::m_listStatus, &VolumesArea::m_listPreparation, m_context,
                                listArguments, recording, &volumeListItem);
}

QCoro::Task<> VolumesArea::createVolume(QString name)
{
    return runThenReload(
        this, m_context.console, {u"volume"_s, u"create"_s, name},
        [this] { return refreshVolumes(ReloadRecording::Silent); }, u"Created volume "_s + name);
}

QCoro::Task<> VolumesArea::deleteVolume(VolumeListItem volume)
{
    return runThenReload(
        this, m_context.console, {u"volume"_s, u"delete"_s, volume.name},
        [this] { return refreshVolumes(ReloadRecording::Silent); }, u"Deleted volume "_s + volume.name);
}

QCoro::Task<> VolumesArea::deleteVolumes(QList<VolumeListItem> volumes)
{
    if (volumes.size() == 1)
        return deleteVolume(volumes.first());
    QStringList names;
    for (const VolumeListItem &volume : volumes)
        names.append(volume.name);
    return runBatchThenReload(
        this, m_context.console, QStringList{u"volume"_s, u"delete"_s} + names, u"delete"_s,
        [this] { return refreshVolumes(ReloadRecording::Silent); },
        u"Deleted volumes "_s + names.join(u", "_s));
}

QCoro::Task<std::optional<QString>> VolumesArea::inspectVolumeMountpoint(QString name)
{
    const auto runner = m_context.runner;
    // Inspect prints JSON as it is and has no --format (a usage error); the option is added
    // only for a tool that refuses the plain form.
    const QStringList args{u"volume"_s, u"inspect"_s, name};
    const QStringList formatOption{u"--format"_s, u"json"_s};
    const CLIResult result = co_await runWithOptionIfNeeded(runner, args, formatOption);
    if (result.exitCode != 0)
        co_return std::nullopt;
    const auto objects = parseJSONObjectArray(result.stdout.toUtf8());
    if (!objects)
        co_return std::nullopt;
    for (const JSONObject &object : *objects) {
        if (auto mountpoint = volumeMountpoint(object))
            co_return mountpoint;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QSet<QString>>> VolumesArea::listedVolumeNames()
{
    const auto runner = m_context.runner;
    const QStringList args = listArguments;
    const CLIResult result = co_await runner->run(args);
    const auto objects = result.exitCode == 0 ? parseJSONObjectArray(result.stdout.toUtf8()) : std::nullopt;
    if (!objects)
        co_return std::nullopt;
    QSet<QString> names;
    for (const JSONObject &object : *objects)
        names.insert(volumeListItem(object).name);
    co_return names;
}

QCoro::Task<> VolumesArea::revealVolume(VolumeListItem volume)
{
    QPointer<VolumesArea> self(this);
    const auto platform = m_context.platform;
    std::optional<QString> path = volumeMountpoint(volume.raw);
    if (!path) {
        path = co_await inspectVolumeMountpoint(volume.name);
        if (!self)
            co_return;
    }
    const QString command = u"open volume "_s + volume.name;
    if (!path) {
        m_context.console->record(
            ConsoleEntry::note(command, QString(), u"Unable to resolve volume mount path."_s));
        co_return;
    }
    m_context.console->record(ConsoleEntry::note(command, *path, QString()));
    if (platform)
        platform->showInFileViewer({*path});
}

QCoro::Task<> VolumesArea::fixVolumePermissions(QString volumeName, ContainerListItem container)
{
    QPointer<VolumesArea> self(this);
    const auto runner = m_context.runner;
    const QString reference = containerKey(container);
    const auto ids = co_await containerIds(runner, reference);
    if (!self)
        co_return;
    if (!ids) {
        m_context.console->record(
            ConsoleEntry::note(u"container exec "_s + reference + u" id"_s, QString(),
                               u"Unable to read UID/GID from container. Make sure it is running."_s));
        co_return;
    }
    const OwnerIds owner = co_await preferredOwnerIds(runner, reference, *ids);
    if (!self)
        co_return;
    const QString name = volumeName.trimmed();
    if (name.isEmpty() || name.contains(u'/')) {
        m_context.console->record(
            ConsoleEntry::note(u"volume fix permissions"_s, QString(),
                               u"Invalid volume name. Please use a named volume (no slashes)."_s));
        co_return;
    }
    const auto destination = volumeDestination(name, container);
    if (!destination) {
        m_context.console->record(
            ConsoleEntry::note(u"volume fix permissions"_s, QString(),
                               u"Selected volume is not mounted in the chosen container."_s));
        co_return;
    }
    const QString chown = chownCommand(owner, *destination);
    const QString displayCommand = u"container exec "_s + reference + u" sh -c \""_s + chown + u'"';
    m_context.console->record(ConsoleEntry::note(
        displayCommand, u"Fixing permissions for volume "_s + name + u" in "_s + reference + u"..."_s,
        QString()));
    // The path reaches chown as one word of the container's shell; no host shell is involved.
    const QStringList chownArgs{u"exec"_s, reference, u"sh"_s, u"-c"_s, chown};
    const CLIResult result = co_await runner->run(chownArgs);
    if (!self)
        co_return;
    const QString output =
        result.exitCode == 0 ? u"Permissions updated."_s : prettyPrintedOutput(result.stdout);
    m_context.console->record(
        {displayCommand, output, result.stderr, errorMessage(result.exitCode, result.stderr)});
}

} // namespace moorline
