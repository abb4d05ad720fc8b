#pragma once

#include "state/volumes/VolumePermissions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// Whether a run's message or a container's log tells of an ownership change that was refused.
bool isPermissionProblem(const QString &text);

// The commands that give the host folders to the container's user: one per distinct path,
// sorted, or one with a placeholder path when there are none; "UID:GID" when the ids are unknown.
QString permissionRemedy(const std::optional<OwnerIds> &ids, const QStringList &hostPaths);

} // namespace moorline
