#pragma once

#include "ArgParser.h"
#include "StateStore.h"

#include <QJsonArray>
#include <QStringList>

namespace sim {

// The mounts of a new container from --tmpfs, -v and --mount, in that order, as the tool reads
// them: bind mounts (type virtiofs, the host path, which must exist; "~" is not expanded),
// named and anonymous volumes (the volume's image file and name) and tmpfs mounts. Volumes that
// do not exist yet are created; the named ones among them are added to autoCreated.
QJsonArray containerMounts(StateStore &store, const ParsedArgs &parsed, QStringList *autoCreated);

// The volume name rule of the tool.
bool isValidVolumeName(const QString &name);
QString invalidVolumeNameText(const QString &name);

} // namespace sim
