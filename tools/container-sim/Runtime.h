#pragma once

#include "ContainerView.h"
#include "StateStore.h"
#include "StateView.h"

#include <QJsonObject>

namespace sim {

// What happened when a container's process was started.
struct StartOutcome {
    bool exited = false; // the process ended at once (the container is stopped again)
    int exitCode = 0;
    QByteArray output; // what it wrote (also in stdio.log)
};

// Starts a container: checks its mounts, gives it addresses, plays its entrypoint (an
// entrypoint that changes the owner of a bind-mounted folder fails like on the real
// system) and writes its stdio.log. The record is updated; the caller saves the state.
StartOutcome startContainer(StateStore &store, ContainerRecord &record);

// The bundle folder containers/<id>/ with config.json, options.json ({"autoRemove"}), a copy of
// the kernel file as kernel.bin (none when kernel is empty) and kernel.json naming that copy.
void writeBundle(const StateStore &store, const ContainerRecord &record, const QString &kernel,
                 const QStringList &kernelArgs);
// Removes a container from the state together with its bundle folder.
void forgetContainer(StateStore &store, const QString &id);
// After a container stopped or exited: an auto-remove container is forgotten, any other is stored.
void keepOrForget(StateStore &store, const ContainerRecord &record);
// After a start: a container still running is stored, one that exited at once as keepOrForget says.
void keepAfterStart(StateStore &store, const ContainerRecord &record, const StartOutcome &outcome);
// Approximate disk use of a container (for prune's "Reclaimed" line).
qint64 containerDiskBytes(const StateStore &store, const ContainerRecord &record);

// A view of the container's inside for exec, with the given user ("" = the process user).
ContainerView containerView(StateStore &store, ContainerRecord &record, const QString &user,
                            const QStringList &env);

} // namespace sim
