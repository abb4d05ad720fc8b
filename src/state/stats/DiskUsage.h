#pragma once

#include "records/ListRecords.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// One kind of `system df --format json` (images, containers, volumes, a build cache): how many
// there are, how many are in use, and their bytes on disk. A figure the tool left out is missing.
struct DiskUsageKind {
    QString key; // as the tool names it: "images", "containers", ...
    std::optional<qint64> total = std::nullopt;
    std::optional<qint64> active = std::nullopt;
    std::optional<quint64> sizeInBytes = std::nullopt;
    std::optional<quint64> reclaimableBytes = std::nullopt;

    // "Images", "Containers", "Volumes", "Build Cache"; another key as the tool wrote it.
    QString title() const;

    friend bool operator==(const DiskUsageKind &, const DiskUsageKind &) = default;
};

// The kinds in a fixed order (images, containers, volumes, build cache, then any other in the
// tool's order); none when the output is no JSON object.
std::optional<QList<DiskUsageKind>> readDiskUsage(QByteArrayView json);

// What "Reclaim Space" can remove, each kind worked out from the lists the window holds.
struct ReclaimPlan {
    QStringList stoppedContainers;  // `prune`
    QStringList untaggedImages;     // `image prune`
    QStringList unusedTaggedImages; // `image delete` of these, one by one named
    QStringList unusedVolumes;      // `volume prune`
    QStringList unusedNetworks;     // `network prune`

    friend bool operator==(const ReclaimPlan &, const ReclaimPlan &) = default;
};

// Containers not running; images no container uses (without a tag: what `image prune` takes;
// with one: what only a named delete takes; the tool's own init and builder images never);
// volumes no container mounts, running or not; networks other than the built-in `default` that
// no container is attached to. Names as the lists show them, sorted.
ReclaimPlan reclaimPlan(const QList<ContainerListItem> &containers, const QList<ImageListItem> &images,
                        const QList<VolumeListItem> &volumes, const QList<NetworkListItem> &networks);

// An image reference without a tag (pulled by digest: `name@sha256:…`): what a plain `image prune` removes.
bool isUntaggedImage(const QString &reference);
// The tool's init (vminit) and builder images, which its containers need.
bool isToolImage(const QString &reference);

} // namespace moorline
