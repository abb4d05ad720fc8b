#pragma once

#include "StateStore.h"

#include <QJsonObject>

namespace sim {

// The local image for reference, pulled (one linux/arm64 variant) when missing, as `run` does.
// The caller holds the state lock and saves.
QJsonObject ensureImage(StateStore &store, const QString &reference);

// Records an image (a catalog entry, or a built one) with the given platform variants and writes
// their snapshots. The caller holds the state lock and saves.
void storeImage(StateStore &store, const QJsonObject &entry, const QStringList &platforms);

// snapshots/<manifest digest hex>: the unpacked filesystem of one platform of an image.
QString snapshotFolder(const StateStore &store, const QString &reference, const QString &platform);

// state.json (reference -> index descriptor) and the index in content/blobs/sha256: what the
// tool's image store keeps for a local image. The caller holds the state lock.
void recordImageIndex(StateStore &store, const QJsonObject &entry);
// Drops the reference from state.json, and its index once no other reference names it.
void forgetImageIndex(StateStore &store, const QString &reference);

} // namespace sim
