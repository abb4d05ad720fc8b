#pragma once

#include "StateStore.h"

#include <QJsonObject>

namespace sim {

// The local image for reference, pulled (one linux/arm64 variant) when missing, as `run` does.
// The caller holds the state lock and saves.
QJsonObject ensureImage(StateStore &store, const QString &reference);

// snapshots/<manifest digest hex>: the unpacked filesystem of one platform of an image.
QString snapshotFolder(const StateStore &store, const QString &reference, const QString &platform);

} // namespace sim
