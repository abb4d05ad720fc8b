// The lists "Reclaim Space" reads for itself, when its sheet opens and again just before it
// deletes anything: containers, machines, images, volumes and networks.

#include "state/stats/DiskArea.h"

#include "cli/ToolCommand.h"
#include "state/images/ImagesArea.h"
#include "state/networks/NetworksArea.h"
#include "state/stats/ResourceUse.h"
#include "state/stats/StatsArea.h"
#include "state/volumes/VolumesArea.h"
#include "state/window/ListReload.h"

#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// One list read, or why it could not be.
template <typename Record> struct ListRead {
    // Rows and failure exclude each other. Both are missing when runListCommand hands back
    // nothing; the caller then gives up without an entry to record. An empty list is a successful
    // reading.
    std::optional<QList<Record>> rows;
    std::optional<ConsoleEntry> failure;
    qint32 exitCode = 0;
};

// Context, arguments and text are taken by value because the coroutine keeps using them after it
// has been suspended, when a caller's temporaries could be gone.
template <typename Record>
QCoro::Task<ListRead<Record>> readList(AreaContext context, QStringList args,
                                       Record (*builder)(const JSONObject &), QString nothingDone)
{
    // Named: g++ 12 destroys temporaries inside a co_await expression twice.
    const QList<Record> noBasis;
    const auto built = co_await runListCommand(context, args, ReloadRecording::Silent, builder, noBasis);
    ListRead<Record> read;
    if (built && built->rows)
        read.rows = std::move(*built->rows);
    else if (built)
        read.failure = listReadFailure(args, built->exitCode, built->errorText, nothingDone);
    // Kept beside the failure because readInventory tells a usage error of the network list from
    // other failures by it.
    read.exitCode = built ? built->exitCode : 0;
    co_return read;
}

// The running containers `list` does not show (machines, or one made since the list ran), as
// `inspect` describes them: `stats` names every running container.
QCoro::Task<ListRead<ContainerListItem>> readMachines(AreaContext context, QList<ContainerListItem> listed,
                                                      QString nothingDone)
{
    RunOptions options;
    // The parsers below read the raw bytes of the output, so the runs have to keep them.
    options.keepStandardOutputBytes = true;
    const QStringList statsArgs = StatsArea::statsArguments;
    const CLIResult stats = co_await context.runner->run(statsArgs, options);
    ListRead<ContainerListItem> read;
    // A failed run and an answer that cannot be read both end as no samples, and so as the same
    // kind of failure.
    const std::optional<QList<StatsSample>> samples =
        stats.exitCode == 0 ? readStatsSamples(stats.stdoutBytes) : std::nullopt;
    if (!samples) {
        read.failure = listReadFailure(statsArgs, stats.exitCode, stats.stderr, nothingDone);
        co_return read;
    }
    // A sample's id is compared with both the ids and the names of the listed containers. If the
    // list has "web" and the samples are "web" and "m1", only "m1" is inspected.
    QSet<QString> known;
    for (const ContainerListItem &container : listed)
        known << container.id << container.name;
    QStringList inspectArgs{u"inspect"_s};
    for (const StatsSample &sample : *samples) {
        if (!known.contains(sample.id))
            inspectArgs.append(sample.id);
    }
    // An empty list, not a missing one: readInventory takes missing rows for a failure, while no
    // machines is a normal result.
    read.rows = QList<ContainerListItem>();
    // Only the word "inspect" is there, so every running container was listed and there is nothing
    // to ask.
    if (inspectArgs.size() == 1)
        co_return read;
    const CLIResult inspected = co_await context.runner->run(inspectArgs, options);
    const auto objects = inspected.exitCode == 0 ? parseJSONObjectArray(inspected.stdoutBytes) : std::nullopt;
    if (!objects) {
        read.failure = listReadFailure(inspectArgs, inspected.exitCode, inspected.stderr, nothingDone);
        // Takes back the empty list set above, else the failure would pass for "no machines" and
        // what a machine uses could be offered for removal.
        read.rows.reset();
        co_return read;
    }
    // Machines become the same records as listed containers, so the plan finds their images,
    // volumes and networks in the same way.
    for (const JSONObject &object : *objects)
        read.rows->append(containerListItem(object));
    co_return read;
}

} // namespace

// Reads one list after another and gives up at the first that fails, since a partial inventory
// would make things look unused. Containers come first because readMachines needs them to tell
// which running ones are not listed.
QCoro::Task<std::optional<ReclaimInventory>> DiskArea::readInventory(QString nothingDone)
{
    QPointer<DiskArea> self(this);
    // A copy, so that starting the reads does not depend on the area's own members.
    const AreaContext context = m_context;
    // Ends the reading with none, recording the failure if there is one. It tests self before
    // using m_context, because the callers also come here when the area is gone.
    const auto failed = [this, &self](const std::optional<ConsoleEntry> &failure) {
        if (self && failure)
            m_context.console->record(*failure);
        return std::optional<ReclaimInventory>();
    };
    ReclaimInventory inventory;
    auto containers =
        co_await readList(context, ContainersArea::listArguments, &containerListItem, nothingDone);
    if (!self || !containers.rows)
        co_return failed(containers.failure);
    inventory.containers = std::move(*containers.rows);
    auto machines = co_await readMachines(context, inventory.containers, nothingDone);
    if (!self || !machines.rows)
        co_return failed(machines.failure);
    inventory.machines = std::move(*machines.rows);
    auto images = co_await readList(context, ImagesArea::listArguments, &imageListItem, nothingDone);
    if (!self || !images.rows)
        co_return failed(images.failure);
    inventory.images = std::move(*images.rows);
    auto volumes = co_await readList(context, VolumesArea::listArguments, &volumeListItem, nothingDone);
    if (!self || !volumes.rows)
        co_return failed(volumes.failure);
    inventory.volumes = std::move(*volumes.rows);
    // The inventory's networks stay empty here, so the plan offers none; the other lists are
    // complete and still count.
    if (m_networks->networksUnsupported())
        co_return inventory;
    auto networks = co_await readList(context, NetworksArea::listArguments, &networkListItem, nothingDone);
    if (!self)
        co_return std::nullopt;
    // A tool without the `network` group (a usage error) has no networks to offer.
    if (!networks.rows && networks.exitCode != usageErrorExitCode)
        co_return failed(networks.failure);
    // Missing rows can only mean the usage error here, and become an empty list; other failures
    // have returned above.
    inventory.networks = networks.rows.value_or(QList<NetworkListItem>());
    co_return inventory;
}

} // namespace moorline
