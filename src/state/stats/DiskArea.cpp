/*
 * Reads the disk figures of the container system through its command line tool, works out what can
 * be reclaimed and deletes it by name. A reclaim runs in two stages: prepareReclaim reads the
 * lists and hands out a plan, then reclaimSpace reads them again and deletes only names that both
 * the chosen plan and the fresh lists still offer. The methods that wait are coroutines, and the
 * area may be destroyed while they are suspended, so they hold a QPointer to it and test it before
 * touching a member again.
 */
#include "state/stats/DiskArea.h"

#include "cli/ToolCommand.h"
#include "state/containers/ContainersArea.h"
#include "state/images/ImagesArea.h"
#include "state/networks/NetworksArea.h"
#include "state/volumes/VolumesArea.h"

#include "state/window/ListReload.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// Stands in for the reload that runBatchThenReload takes: reclaimSpace reloads the lists once
// after all the batches, not after each kind.
QCoro::Task<> nothing()
{
    co_return;
}

// "Deleted volume data", "Deleted images a, b".
QString deletedText(const QString &what, const QStringList &names)
{
    // The arguments go in with one arg() call, so a "%1" inside a name is not replaced in turn.
    // One name gives "Deleted volume data", two give "Deleted volumes a, b"; an empty list would
    // leave the text without a name, and deleteByName skips those.
    return u"Deleted %1%2 %3"_s.arg(what, names.size() == 1 ? QString() : u"s"_s, names.join(u", "_s));
}

} // namespace

DiskArea::DiskArea(AreaContext context, ContainersArea *containers, ImagesArea *images, VolumesArea *volumes,
                   NetworksArea *networks, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_containers(containers), m_images(images),
      m_volumes(volumes), m_networks(networks)
{
}

QCoro::Task<> DiskArea::refreshDiskUsage(ReloadRecording recording)
{
    QPointer<DiskArea> self(this);
    // Numbers this reading before the wait, so that overlapping readings can be told apart by when
    // they started.
    const quint64 order = ++m_order.started;
    const QStringList args = dfArguments;
    // Two plain statements: a conditional between two awaits trips g++ 12's coroutines.
    CLIResult result;
    if (recording == ReloadRecording::Shown)
        result = co_await m_context.console->runCommand(args);
    else
        result = co_await m_context.runner->run(args);
    // Drops an answer overtaken by a later one: if readings 1 and 2 overlap and 2 is applied
    // first, applied is 2 and the late answer 1 is discarded, its failure too. A failed reading
    // does not move applied, so an older one that succeeds still counts.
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
        // A shown run is in the log already, so the note amends that entry; a silent one has no
        // entry to amend and goes through reportOnce.
        if (recording == ReloadRecording::Shown)
            m_context.console->record(note, LogAs::AmendmentOfLast);
        else
            reportOnce(note);
        co_return;
    }
    // Reached only with readable figures. Clearing the flag lets the next silent failure be
    // reported again.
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

ReclaimPlan ReclaimChoice::chosenFrom(const ReclaimPlan &plan) const
{
    // Starts from an empty plan, so an unchecked kind stays an empty list, which the later steps
    // treat as nothing to do. With the default choice, unused networks and untagged images pass
    // while volumes, tagged images and containers are left out.
    ReclaimPlan chosen;
    if (stoppedContainers)
        chosen.stoppedContainers = plan.stoppedContainers;
    if (untaggedImages)
        chosen.untaggedImages = plan.untaggedImages;
    if (unusedTaggedImages)
        chosen.unusedTaggedImages = plan.unusedTaggedImages;
    if (unusedVolumes)
        chosen.unusedVolumes = plan.unusedVolumes;
    if (unusedNetworks)
        chosen.unusedNetworks = plan.unusedNetworks;
    return chosen;
}

QCoro::Task<> DiskArea::refreshDiskUsageAndLists(ReloadRecording recording)
{
    QPointer<DiskArea> self(this);
    // A failed reading does not stop the lists: they are reloaded whenever the area still exists.
    co_await refreshDiskUsage(recording);
    if (self)
        co_await refreshLists(RunningContainers::Remember);
}

QCoro::Task<> DiskArea::refreshLists(RunningContainers running)
{
    // The lists are read one after another, each waiting for the one before; `running` concerns
    // the container list alone.
    QPointer<DiskArea> self(this);
    co_await m_containers->refreshContainers(ReloadRecording::Silent, running);
    if (self)
        co_await m_images->refreshImages(ReloadRecording::Silent);
    if (self)
        co_await m_volumes->refreshVolumes(ReloadRecording::Silent);
    if (self)
        co_await m_networks->refreshNetworks(ReloadRecording::Silent);
}

QCoro::Task<std::optional<ReclaimOffer>> DiskArea::prepareReclaim()
{
    QPointer<DiskArea> self(this);
    // The figures are only brought up to date here. If they cannot be read, the offer is still
    // made, since it rests on the inventory alone.
    co_await refreshDiskUsage(ReloadRecording::Silent);
    if (!self)
        co_return std::nullopt;
    const std::optional<ReclaimInventory> inventory =
        co_await readInventory(u"Nothing is offered for removal until the lists can be read."_s);
    if (!self || !inventory)
        co_return std::nullopt;
    co_return ReclaimOffer{reclaimPlan(*inventory), inventory->images};
}

QCoro::Task<> DiskArea::reclaimSpace(ReclaimChoice choice, ReclaimPlan plan)
{
    QPointer<DiskArea> self(this);
    m_isReclaiming = true;
    // Narrowed to the checked kinds first, so that a kind the user left out is neither deleted nor
    // reported as kept.
    const ReclaimPlan chosen = choice.chosenFrom(plan);
    // Read again just before: what started, was taken into use or went since the sheet
    // opened is left alone.
    const std::optional<ReclaimInventory> now = co_await readInventory(u"Nothing was deleted."_s);
    if (!self)
        co_return;
    // Without a complete inventory nothing is deleted, as it could not be told what is in use; the
    // reloads below still run.
    if (now) {
        QList<KeptItem> kept;
        const ReclaimPlan remaining = stillReclaimable(chosen, *now, kept);
        co_await deleteByName(remaining);
        if (!self)
            co_return;
        // The last argument tells whether any names were left to delete, as opposed to all of them
        // having been kept.
        reportKeptItems(*m_context.console, u"reclaim space"_s, kept, !remaining.isEmpty());
    }
    co_await refreshLists(RunningContainers::LeaveRemembered);
    if (self)
        co_await refreshDiskUsage(ReloadRecording::Silent);
    // Cleared only after the reloads, so isReclaiming stays true until the lists and figures have
    // been read again.
    if (self)
        m_isReclaiming = false;
}

// Volumes, networks and images before the containers, each kind in one run by name.
QCoro::Task<> DiskArea::deleteByName(ReclaimPlan plan)
{
    QPointer<DiskArea> self(this);
    struct Step {
        QStringList command;
        QStringList names;
        QString what;
    };
    // Containers have no group word: their run is "delete a b", while volumes get "volume delete a
    // b". Both image lists share one run. The steps live in the coroutine's frame and so outlast
    // the waits in the loop.
    const QList<Step> steps{
        {{u"volume"_s, u"delete"_s}, plan.unusedVolumes, u"volume"_s},
        {{u"network"_s, u"delete"_s}, plan.unusedNetworks, u"network"_s},
        {{u"image"_s, u"delete"_s}, plan.untaggedImages + plan.unusedTaggedImages, u"image"_s},
        {{u"delete"_s}, plan.stoppedContainers, u"container"_s},
    };
    for (const Step &step : steps) {
        // A delete command without names must not be run, so a kind with nothing chosen is passed
        // over.
        if (step.names.isEmpty())
            continue;
        QStringList args = step.command + step.names;
        QString verb = u"delete"_s;
        QString plainResult = deletedText(step.what, step.names);
        std::function<QCoro::Task<>()> noReload = [] { return nothing(); };
        co_await runBatchThenReload(this, m_context.console, std::move(args), std::move(verb),
                                    std::move(noReload), std::move(plainResult));
        if (!self)
            co_return;
    }
}

} // namespace moorline
