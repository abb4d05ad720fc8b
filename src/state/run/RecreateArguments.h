#pragma once

#include "json/JSONValue.h"

#include <QString>
#include <QStringList>

namespace moorline {

// The `container run` arguments that put a container back under the same name with new CPU and
// memory values (empty: the tool's defaults), read from its list or inspect record:
//   run -d --name <name> [--cpus C] [--memory M] [--entrypoint <executable>] [-p …] [--tmpfs …]
//   [--mount type=tmpfs,…] [-v …] [-e KEY=value …] <image> [<arguments>…]
// Each mount is given back as its kind: a bind mount as its host path ("~" expanded), a volume
// (named or anonymous) by its name, so the same volume is attached again, a tmpfs as a tmpfs. Ports
// keep their host address (other than 0.0.0.0), range and protocol (other than tcp). The init
// process is given as the executable and its arguments word for word, so the new container runs
// exactly what the old one ran, whatever the image's entrypoint and command.
QStringList recreateArguments(const QString &image, const QString &name, const JSONObject &record,
                              const QString &cpus, const QString &memory);

// The host folders of a container's bind mounts ("~" expanded), its entrypoint script left out.
QStringList recreateHostFolders(const JSONObject &record);

} // namespace moorline
