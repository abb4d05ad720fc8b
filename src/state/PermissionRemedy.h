#pragma once

#include "cli/ToolRunner.h"
#include "state/VolumePermissions.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace moorline {

// Whether a run's message or a container's log tells of an ownership change that was refused.
bool isPermissionProblem(const QString &text);

// The commands that give the host folders to the container's user: one per distinct path,
// sorted, or one with a placeholder path when there are none; "UID:GID" when the ids are unknown.
QString permissionRemedy(const std::optional<OwnerIds> &ids, const QStringList &hostPaths);

// After a container run: looks for a refused ownership change in the run's message, then in
// the new container's log, and gives the remedy for the host paths when it finds one.
QCoro::Task<std::optional<QString>> permissionRemedyAfterRun(std::shared_ptr<ToolRunner> runner,
                                                             QString runMessage, QString containerName,
                                                             QStringList hostPaths);

} // namespace moorline
