#pragma once

#include "records/ContainerSettings.h"

#include <QString>
#include <QStringList>

namespace moorline {

// The options of `container run` and `container create` that make a container with these
// settings, the image and the process's arguments last:
//   --name <name> [--cpus C] [--memory M] [--entrypoint <executable>] [-p …] [--tmpfs …] [-v …]
//   [--mount …] [-e KEY=value …] [-w dir] [--user U | --uid U --gid G | --gid G] [-t]
//   [--ulimit …] [-l key=value …] [--network …] [--dns … | --no-dns] [--os/--arch | --platform]
//   [--read-only] [--init] [...the other stored switches] [--masked-path NONE …]
//   [--read-only-path NONE …] [--rm] [--kernel <file>] <image> [<arguments>…]
// Each mount goes back as its kind: a bind mount as its host path ("~" expanded), a volume
// (named or anonymous) by its name, so the same volume is attached again (one without a name
// gets a new anonymous volume), a tmpfs as a tmpfs (--tmpfs for one the tool named "tmpfs",
// --mount type=tmpfs with its options otherwise). Ports keep their host address (other than
// 0.0.0.0), range and protocol (other than tcp). The process is given as the executable and its
// arguments word for word, so the container runs exactly what it ran, whatever the image's
// entrypoint and command. Empty settings are left to the tool.
QStringList containerOptions(const ContainerSettings &settings);

// `run -d` and `create` with containerOptions.
QStringList recreateArguments(const ContainerSettings &settings);
QStringList createArguments(const ContainerSettings &settings);

// "[address:]host:container[/udp]" as -p takes it, with "a-b" ranges for an entry that covers
// several ports.
QString publishText(const PublishedPort &port);

// The host folders of the bind mounts ("~" expanded), the entrypoint script left out.
QStringList recreateHostFolders(const ContainerSettings &settings);

// The settings of a copy under another name: its anonymous volumes are new ones (the
// original keeps its own), its network attachments have no fixed MAC address; named volumes
// and everything else are the same.
ContainerSettings duplicateSettings(ContainerSettings settings, const QString &name);

// The settings under another name for a container that only proves them (created, then
// deleted): a new anonymous volume becomes a tmpfs at its place, so the proof leaves no volume
// behind.
ContainerSettings settingsForCheck(ContainerSettings settings, const QString &name);

// The settings for that proof with each published socket whose host path is in own published at
// a path of its own in folder instead ("socket-1.sock", …): the tool refuses a host socket that
// exists, and a running container's own sockets exist.
ContainerSettings socketsForCheck(ContainerSettings settings, const QList<PublishedSocket> &own,
                                  const QString &folder);

} // namespace moorline
