#include "state/volumes/VolumesArea.h"

#include "platform/PlatformActions.h"
#include "state/window/CommandConsole.h"
#include "state/containers/ContainersArea.h"
#include "state/window/ErrorMessage.h"
#include "state/window/ListReload.h"
#include "state/volumes/OwnershipProbes.h"
#include "state/volumes/VolumePermissions.h"
#include "json/PrettyPrint.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const ListCommand volumeListCommand{{u"volume"_s, u"list"_s, u"--format"_s, u"json"_s},
                                    u"container volume list --format json"_s};

// The exit code of an option the tool does not know.
constexpr qint32 usageErrorExitCode = 64;

} // namespace

VolumesArea::VolumesArea(AreaContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

QCoro::Task<> VolumesArea::refreshVolumes(bool recordOutput)
{
    co_await reloadListProperty(this, &VolumesArea::m_volumes, m_context, volumeListCommand, recordOutput,
                                &volumeListItem);
}

QCoro::Task<> VolumesArea::createVolume(QString name)
{
    QPointer<VolumesArea> self(this);
    const QStringList args{u"volume"_s, u"create"_s, name};
    co_await m_context.console->runCommand(args, u"container volume create "_s + name);
    if (self)
        co_await refreshVolumes(false);
}

QCoro::Task<> VolumesArea::deleteVolume(VolumeListItem volume)
{
    QPointer<VolumesArea> self(this);
    const QStringList args{u"volume"_s, u"delete"_s, volume.name};
    co_await m_context.console->runCommand(args, u"container volume delete "_s + volume.name);
    if (self)
        co_await refreshVolumes(false);
}

QCoro::Task<std::optional<QString>> VolumesArea::inspectVolumeMountpoint(QString name)
{
    const auto runner = m_context.runner;
    const QStringList formatArgs{u"volume"_s, u"inspect"_s, name, u"--format"_s, u"json"_s};
    CLIResult result = co_await runner->run(formatArgs);
    if (result.exitCode == usageErrorExitCode) {
        // The 1.x tool has no format option for inspect and prints JSON without it.
        const QStringList plainArgs{u"volume"_s, u"inspect"_s, name};
        result = co_await runner->run(plainArgs);
    }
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
        m_context.console->recordNote(command, QString(), u"Unable to resolve volume mount path."_s);
        co_return;
    }
    m_context.console->recordNote(command, *path, QString());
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
        m_context.console->recordNote(u"container exec "_s + reference + u" id"_s, QString(),
                                      u"Unable to read UID/GID from container. Make sure it is running."_s);
        co_return;
    }
    const OwnerIds owner = co_await preferredOwnerIds(runner, reference, *ids);
    if (!self)
        co_return;
    const QString name = volumeName.trimmed();
    if (name.isEmpty() || name.contains(u'/')) {
        m_context.console->recordNote(u"volume fix permissions"_s, QString(),
                                      u"Invalid volume name. Please use a named volume (no slashes)."_s);
        co_return;
    }
    const auto destination = volumeDestination(name, container);
    if (!destination) {
        m_context.console->recordNote(u"volume fix permissions"_s, QString(),
                                      u"Selected volume is not mounted in the chosen container."_s);
        co_return;
    }
    const QString chown = chownCommand(owner, *destination);
    const QString displayCommand = u"container exec "_s + reference + u" sh -c \""_s + chown + u'"';
    m_context.console->recordNote(
        displayCommand, u"Fixing permissions for volume "_s + name + u" in "_s + reference + u"..."_s,
        QString());
    // The path reaches chown as one word of the container's shell; no host shell is involved.
    const QStringList chownArgs{u"exec"_s, reference, u"sh"_s, u"-c"_s, chown};
    const CLIResult result = co_await runner->run(chownArgs);
    if (!self)
        co_return;
    const QString output =
        result.exitCode == 0 ? u"Permissions updated."_s : prettyPrintedOutput(result.stdout);
    m_context.console->recordRun(displayCommand, output, result.stderr,
                                 errorMessage(result.exitCode, result.stderr));
}

} // namespace moorline
