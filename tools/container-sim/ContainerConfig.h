#pragma once

#include "ArgParser.h"
#include "StateStore.h"

#include <QJsonObject>
#include <QStringList>

namespace sim {

// The process options of `run`, `create` and `exec` (-e, --env-file, -u, --uid, --gid, -w, -i,
// -t, --ulimit).
QList<OptionSpec> processOptions();
// The options of `container run` and `container create` (verb "run" or "create").
CommandSpec runSpec(const QString &verb);

// The record of a new container from run's or create's options and the local image entry:
// {configuration, state: "stopped", autoRemove, seq}. Volumes its mounts name are created when
// missing (the named ones are added to autoCreatedVolumes). Fails like the tool on bad options.
QJsonObject buildContainer(StateStore &store, const ParsedArgs &parsed, const QJsonObject &image,
                           const QString &reference, QStringList *autoCreatedVolumes);

// --name (checked like the tool) or a new UUID; fails when a container has it already.
QString newContainerId(const StateStore &store, const ParsedArgs &parsed);

} // namespace sim
