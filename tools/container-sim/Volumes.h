#pragma once

#include "StateStore.h"

#include <QJsonObject>
#include <QStringList>

namespace sim {

// The size a volume gets when none is asked for (512 GiB).
constexpr qint64 defaultVolumeSize = 549755813888LL;

// volumes/<name>/volume.img in the application root.
QString volumeImagePath(const StateStore &store, const QString &name);
// The containers (running or not) that mount the volume.
QStringList volumeUsers(const StateStore &store, const QString &name);
// The bytes the volume's sparse image takes on disk (not its provisioned size).
qint64 volumeDiskBytes(const StateStore &store, const QString &name);
// A new volume record; creates its folder and (empty) image file. The caller stores it.
QJsonObject makeVolume(StateStore &store, const QString &name, const QJsonObject &labels,
                       const QJsonObject &options, qint64 size);

} // namespace sim
