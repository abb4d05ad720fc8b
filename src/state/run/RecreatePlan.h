#pragma once

#include "records/ContainerReaders.h"
#include "records/ContainerSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// The host folders of the settings' bind mounts ("~" expanded, the entrypoint script left out)
// that do not exist.
QStringList missingHostFolders(const ContainerSettings &settings);

// The sentence that asks before creating them, naming each.
QString missingFoldersQuestion(const QStringList &folders);

// The reference that names the image by its digest, in the repository the reference names:
// "docker.io/library/nginx:latest" and "sha256:…" give "docker.io/library/nginx@sha256:…".
QString referenceByDigest(const QString &reference, const QString &digest);

// Why the container's files cannot be copied to the file at path (absolute, "~" expanded): not
// absolute, its folder missing, or a file already there (the tool would replace it).
std::optional<QString> exportFileProblem(const QString &path);

// The ports with every host port (or range) that clashes with one of taken moved to the next
// free one above it: same protocol, the same host address or a wildcard on either side, and
// ranges that overlap. Ports that clash with none stay as they are.
QList<PublishedPort> withFreeHostPorts(QList<PublishedPort> ports, const QList<PublishedPort> &taken);

} // namespace moorline
