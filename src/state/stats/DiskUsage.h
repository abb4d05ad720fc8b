#pragma once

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
// order the tool wrote them); none when the output is no JSON object.
std::optional<QList<DiskUsageKind>> readDiskUsage(QByteArrayView json);

} // namespace moorline
