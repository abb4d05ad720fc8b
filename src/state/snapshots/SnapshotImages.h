#pragma once

#include <QHash>
#include <QString>

namespace moorline {

// The images the tool's data folder says each snapshot folder belongs to. A snapshot folder is
// named by the hex digest of one platform manifest; the image store's reference table
// (state.json: reference -> descriptor) names each local image's index, and the index in the
// content store (content/blobs/sha256/<hex>) lists the platform manifests. Keyed by folder name,
// the value is the reference with the platform, "docker.io/library/alpine:3.20 (linux/arm64/v8)";
// several references to one manifest are joined with ", ". Files that are missing, unreadable or
// not the JSON expected name nothing.
QHash<QString, QString> snapshotImageNames(const QString &dataFolder);

} // namespace moorline
