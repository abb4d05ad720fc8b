#pragma once

#include "StateStore.h"

#include <QByteArray>
#include <QString>

namespace sim {

// The container's own writable disk, containers/<id>/rootfs.ext4: what its commands wrote
// outside its volumes and bind mounts. The stand-in keeps it as a JSON object of path → text
// (written at creation with /etc/hostname); it survives stop and start, and goes with the
// container's folder when the container is deleted.
QString rootDiskPath(const StateStore &store, const QString &id);
// Writes the disk when the container has none yet.
void ensureRootDisk(const StateStore &store, const QString &id);
// A file the container wrote; null when it wrote none at that path.
QString rootDiskFile(const StateStore &store, const QString &id, const QString &path);
void writeRootDiskFile(const StateStore &store, const QString &id, const QString &path, const QString &text,
                       bool append);
// The disk's files as a tar archive (ustar), as `export` gives it.
QByteArray rootDiskArchive(const StateStore &store, const QString &id);

} // namespace sim
