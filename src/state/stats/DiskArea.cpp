#include "state/stats/DiskArea.h"

#include "cli/ToolCommand.h"
#include "state/containers/ContainersArea.h"
#include "state/images/ImagesArea.h"
#include "state/networks/NetworksArea.h"
#include "state/volumes/VolumesArea.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

DiskArea::DiskArea(AreaContext context, ContainersArea *containers, ImagesArea *images, VolumesArea *volumes,
                   NetworksArea *networks, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_containers(containers), m_images(images),
      m_volumes(volumes), m_networks(networks)
{
}

ReclaimPlan DiskArea::reclaimPlan() const
{
    ReclaimPlan plan = moorline::reclaimPlan(m_containers->containers(), m_images->images(),
                                             m_volumes->volumes(), m_networks->networks());
    if (m_networks->networksUnsupported())
        plan.unusedNetworks.clear();
    return plan;
}

QCoro::Task<> DiskArea::refreshDiskUsage(ReloadRecording recording)
{
    QPointer<DiskArea> self(this);
    const quint64 order = ++m_order.started;
    const QStringList args = dfArguments;
    // Two plain statements: a conditional between two awaits trips g++ 12's coroutines.
    CLIResult result;
    if (recording == ReloadRecording::Shown)
        result = co_await m_context.console->runCommand(args);
    else
        result = co_await m_context.runner->run(args);
    if (!self || order < m_order.applied)
        co_return;
    const QString command = toolCommandText(args);
    if (result.exitCode != 0) {
        // A run the user asked for has been recorded with its message already.
        if (recording == ReloadRecording::Silent)
            reportOnce(ConsoleEntry::fromResult(command, result));
        co_return;
    }
    const std::optional<QList<DiskUsageKind>> usage = readDiskUsage(result.stdout.toUtf8());
    if (!usage) {
        const ConsoleEntry note = ConsoleEntry::note(
            command, result.stdout,
            u"The disk usage could not be read from the tool's answer; the last figures stay."_s);
        if (recording == ReloadRecording::Shown)
            m_context.console->record(note, LogAs::AmendmentOfLast);
        else
            reportOnce(note);
        co_return;
    }
    m_order.applied = order;
    m_failureReported = false;
    m_diskUsage = *usage;
}

// A silent reading that fails says so once, until a reading succeeds again.
void DiskArea::reportOnce(const ConsoleEntry &entry)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    m_context.console->record(entry);
}

// The containers go last: the volume, network and image prunes spare what any container uses,
// so a stopped container's volume, network and image stay as the plan said.
QList<QStringList> DiskArea::reclaimCommands(const ReclaimChoice &choice, const ReclaimPlan &plan) const
{
    QList<QStringList> commands;
    if (choice.unusedVolumes && !plan.unusedVolumes.isEmpty())
        commands.append({u"volume"_s, u"prune"_s});
    if (choice.unusedNetworks && !plan.unusedNetworks.isEmpty())
        commands.append({u"network"_s, u"prune"_s});
    // A plain `image prune` takes only untagged images: `--all` would take the tool's own init
    // image too, which the next container start needs. Unused tagged images go by name.
    if (choice.untaggedImages && !plan.untaggedImages.isEmpty())
        commands.append({u"image"_s, u"prune"_s});
    if (choice.unusedTaggedImages && !plan.unusedTaggedImages.isEmpty())
        commands.append(QStringList{u"image"_s, u"delete"_s} + plan.unusedTaggedImages);
    if (choice.stoppedContainers && !plan.stoppedContainers.isEmpty())
        commands.append({u"prune"_s});
    return commands;
}

QCoro::Task<> DiskArea::reclaimSpace(ReclaimChoice choice, ReclaimPlan plan)
{
    QPointer<DiskArea> self(this);
    const QList<QStringList> commands = reclaimCommands(choice, plan);
    m_isReclaiming = true;
    for (const QStringList &args : commands) {
        co_await m_context.console->runCommand(args);
        if (!self)
            co_return;
    }
    co_await m_containers->refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered);
    if (self)
        co_await m_images->refreshImages(ReloadRecording::Silent);
    if (self)
        co_await m_volumes->refreshVolumes(ReloadRecording::Silent);
    if (self)
        co_await m_networks->refreshNetworks(ReloadRecording::Silent);
    if (self)
        co_await refreshDiskUsage(ReloadRecording::Silent);
    if (self)
        m_isReclaiming = false;
}

} // namespace moorline
