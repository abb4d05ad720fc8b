#pragma once

#include "cli/ToolRunner.h"
#include "state/volumes/VolumePermissions.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace moorline {

// Runs of the tool that learn who owns what inside a container, and whether a run was refused
// an ownership change. They go to the runner directly and are recorded nowhere.

// The container user's ids; none when `id` fails or prints none.
QCoro::Task<std::optional<OwnerIds>> containerIds(std::shared_ptr<ToolRunner> runner, QString reference);
// The www-data account's uid ("-u") or gid ("-g").
QCoro::Task<std::optional<qint64>> wwwDataId(std::shared_ptr<ToolRunner> runner, QString reference,
                                             QString option);
// Whom a volume should belong to: the container's user, or for root the owner of a web
// root, else www-data, else root with the container's group.
QCoro::Task<OwnerIds> preferredOwnerIds(std::shared_ptr<ToolRunner> runner, QString reference, OwnerIds ids);

// After a container run: looks for a refused ownership change in the run's message, then in
// the new container's log, and gives the remedy for the host paths when it finds one.
QCoro::Task<std::optional<QString>> permissionRemedyAfterRun(std::shared_ptr<ToolRunner> runner,
                                                             QString runMessage, QString containerName,
                                                             QStringList hostPaths);

} // namespace moorline
