#pragma once

#include "StateStore.h"

#include <QJsonObject>
#include <QStringList>

namespace sim {

// The local image store: which references are pulled, with which platform variants, and
// their snapshot folders. The caller holds the state lock and saves.

// The catalog entry for a reference, or the tool's pull error.
QJsonObject catalogEntryOrFail(const QString &reference);
// Records a pulled image (all of the entry's platforms, or only the given ones).
void storeImage(StateStore &store, const QJsonObject &entry, const QStringList &platforms);
// The local image for reference, pulled (one linux/arm64 variant) when missing, as `run` does.
QJsonObject ensureImage(StateStore &store, const QString &reference);
// Removes an image and its snapshots; returns the bytes it used.
qint64 removeImage(StateStore &store, const QString &reference);
// Finds a local image by the name as typed or normalized; null when missing.
QString findLocalImage(const StateStore &store, const QString &name);

} // namespace sim
