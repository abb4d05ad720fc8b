#pragma once

#include "records/ContainerReaders.h"
#include "records/RunConfiguration.h"
#include "state/run/HomePaths.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// Where a replacement entrypoint script is mounted, and the option that runs it.
inline const QString entrypointMountTarget = QStringLiteral("/usr/local/bin/entrypoint.sh");

// Splits a typed command line into words: blanks separate, single or double quotes group
// (the other quote is an ordinary character inside), line continuations and line breaks
// are blanks, backslashes mean nothing, an unclosed quote runs to the end, empty words vanish.
QStringList tokenizeArguments(const QString &text);

// Drops a leading "container", "docker run" ("run" kept) or "docker container run" prefix,
// and every restart option with its value: the tool has none.
QStringList cleanArgumentTokens(const QStringList &tokens);

// The reference trimmed, one pair of surrounding double and then single quotes dropped,
// every blank removed and only reference characters kept. Empty when nothing is left or
// what is left starts with "-" (the tool would read it as an option).
QString sanitizeImageReference(const QString &reference);
// The console's message for a reference that sanitizes to nothing.
QString invalidImageReferenceMessage(const QString &reference);

// The bind-mount host paths of the rows ("~" expanded), in order: those that are absolute.
QStringList bindHostPaths(const QList<RunVolumeMapping> &volumes);

// The named volumes of the rows: host texts that are neither paths nor contain "/".
QStringList namedVolumes(const QList<RunVolumeMapping> &volumes);

// The published ports of the rows as the tool takes them, or the first problem of a row the
// tool would refuse ("Ports, row 2: ..."): ports from 2 to 65535, ranges of equal length, tcp or
// udp, an IP address as the host address. Rows left empty are skipped.
std::optional<QString> readRunPorts(const QList<RunPortMapping> &rows, QList<PublishedPort> *ports);

// The command that web-server images need once their entrypoint is replaced, told by name.
QStringList nameBasedCommand(const QString &reference);

// The typed command's words; with the entrypoint replaced and no command typed, the
// web server's command for the image's name.
QStringList commandWords(const QString &reference, const RunImageConfig &config);

// The arguments of `container run` for a cleaned image reference, up to and including the
// image (the command words follow it). scriptPath, when not empty, is mounted as the entrypoint.
// Host paths, of the rows and of mounts among the extra arguments, have their "~" expanded.
QStringList runImageArguments(const QString &image, const RunImageConfig &config, const QString &scriptPath);

// Creates the missing folder for a host path of a mount ("~" expanded). Paths that are not
// absolute, entrypoint scripts and anything that exists are left alone. Gives the message
// for a folder that could not be created.
std::optional<QString> createMissingHostFolder(const QString &hostPath);

} // namespace moorline
