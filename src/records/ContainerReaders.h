#pragma once

#include "records/ListRecords.h"
#include "records/RunConfiguration.h"
#include "json/JSONValue.h"

#include <QList>
#include <QString>

#include <optional>

namespace moorline {

// Pure readers over one container object, as printed by `container list` and
// `container inspect`. They all start at its "configuration" object; a missing or
// mistyped member gives the reader's default, never an error.

// Where a replacement entrypoint script is mounted inside the container.
inline constexpr QStringView entrypointScriptContainerPath = u"/usr/local/bin/entrypoint.sh";

struct EntrypointScriptMount {
    bool found = false;
    QString hostPath;

    friend bool operator==(const EntrypointScriptMount &, const EntrypointScriptMount &) = default;
};

// CPU count and memory limit as a user would type them ("2", "1.5"; "4g", "512m", "1000").
struct ContainerResources {
    QString cpus;
    QString memory;

    friend bool operator==(const ContainerResources &, const ContainerResources &) = default;
};

// The image reference the container was created from; an empty text is a value, not none.
std::optional<QString> containerImageReference(const JSONObject &record);

// What kind of filesystem a mount is. The 1.x tool names it in "type" ({"virtiofs":{}},
// {"volume":{"name":…}}, {"tmpfs":{}}); a mount without a type is a bind mount when its source
// is a path ("/…" or "~…") and a named volume otherwise.
enum class MountKind { Bind, Volume, Tmpfs, Other };

struct ContainerMount {
    MountKind kind = MountKind::Other;
    // A bind mount's host path; a volume's disk image (untyped: its name); "tmpfs" or "".
    QString source;
    QString destination;
    // A volume's name (a bare UUID for an anonymous one); empty for the other kinds.
    QString volumeName;
    // As stored: "ro", "size=67108864", ...
    QStringList options;
    bool readOnly = false;

    friend bool operator==(const ContainerMount &, const ContainerMount &) = default;
};

// The mounts that have a destination, in order; all but tmpfs ones also need a source.
QList<ContainerMount> containerMounts(const JSONObject &record);
// The host paths of the bind mounts, "~" left as stored.
QStringList bindMountSources(const JSONObject &record);

// Whether one mount object is read-only: an "ro"/"readonly" option (any case), else a boolean "readOnly".
bool isReadOnlyMount(const JSONObject &mount);

// The first mount onto entrypointScriptContainerPath and its host path.
EntrypointScriptMount entrypointScriptMount(const JSONObject &record);

// The init process's "KEY=value" entries as variables, in order, each with a new id.
QList<RunEnvVar> containerEnvironment(const JSONObject &record);

// What the container runs: the first word of entrypoint and command, and the rest.
struct ContainerProcess {
    QString executable;
    QStringList arguments;

    friend bool operator==(const ContainerProcess &, const ContainerProcess &) = default;
};

// The init process's executable and arguments (the words that are text).
ContainerProcess containerProcess(const JSONObject &record);

// One entry of "publishedPorts": ports as text, the protocol as stored ("tcp", "udp"), and
// how many consecutive ports it covers (at least 1).
struct PublishedPort {
    QString hostAddress;
    QString hostPort;
    QString containerPort;
    QString protocol;
    int count = 1;

    friend bool operator==(const PublishedPort &, const PublishedPort &) = default;
};

// The published ports that have both a host and a container port, in order.
QList<PublishedPort> containerPublishedPorts(const JSONObject &record);

ContainerResources containerResources(const JSONObject &record);

// The name of the container's data folder: the configuration's id or name,
// else the row's id, else its name.
QString containerFolderKey(const ContainerListItem &row);

} // namespace moorline
