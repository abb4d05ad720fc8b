#pragma once

#include "records/ListRecords.h"
#include "state/window/KeptItems.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace moorline {

// The lists "Reclaim Space" is worked out from, read together: the containers `list --all`
// shows, the running machines (containers `list` hides but `stats` shows, read by `inspect`),
// images, volumes and networks.
struct ReclaimInventory {
    QList<ContainerListItem> containers;
    QList<ContainerListItem> machines;
    QList<ImageListItem> images;
    QList<VolumeListItem> volumes;
    QList<NetworkListItem> networks;
};

// What "Reclaim Space" can remove, each kind by the names the lists show; every kind goes by
// name (`delete`, `image delete`, `volume delete`, `network delete`), never by a prune.
struct ReclaimPlan {
    QStringList stoppedContainers;
    QStringList untaggedImages;
    QStringList unusedTaggedImages;
    QStringList unusedVolumes;
    QStringList unusedNetworks;

    bool isEmpty() const;
    friend bool operator==(const ReclaimPlan &, const ReclaimPlan &) = default;
};

// Containers not running; images no container or machine uses (without a tag, pulled by
// digest, or with one; the tool's own init and builder images never); volumes no container
// or machine mounts, running or not; networks other than the built-in ones (`default`, or
// labelled with the built-in role) that none is attached to. Names as the lists show them, sorted.
ReclaimPlan reclaimPlan(const ReclaimInventory &inventory);

// Of what was chosen, what the lists read now still offer, kind by kind; every other name is
// added to `kept` with the reason: running now, used now (by whom), or gone.
ReclaimPlan stillReclaimable(const ReclaimPlan &chosen, const ReclaimInventory &now, QList<KeptItem> &kept);

// An image reference without a tag (pulled by digest: `name@sha256:…`).
bool isUntaggedImage(const QString &reference);
// The tool's init (vminit) and builder images, which its containers need.
bool isToolImage(const QString &reference);

} // namespace moorline
