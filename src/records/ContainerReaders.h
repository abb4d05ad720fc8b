#pragma once

#include "json/JSONValue.h"
#include "records/ListRecords.h"
#include "records/RunConfiguration.h"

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

// The mounts that have both a source and a destination, in order, each with a new id.
QList<RunVolumeMapping> containerMounts(const JSONObject &record);

// Whether one mount object is read-only: an "ro"/"readonly" option (any case), else a boolean "readOnly".
bool isReadOnlyMount(const JSONObject &mount);

// The first mount onto entrypointScriptContainerPath and its host path.
EntrypointScriptMount entrypointScriptMount(const JSONObject &record);

// The init process's "KEY=value" entries as variables, in order, each with a new id.
QList<RunEnvVar> containerEnvironment(const JSONObject &record);

// The init process's arguments joined with single blanks.
QString containerCommand(const JSONObject &record);

ContainerResources containerResources(const JSONObject &record);

// The name of the container's data folder: the configuration's id or name,
// else the row's id, else its name.
QString containerFolderKey(const ContainerListItem &row);

} // namespace moorline
