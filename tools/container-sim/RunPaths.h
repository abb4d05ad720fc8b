#pragma once

// The host and container paths of run's and create's options: masked and read-only paths,
// published sockets and the kernel. A bad value fails with the tool's message (exit 1).

#include "ArgParser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace sim {

// --masked-path / --read-only-path (flag "masked-path" or "read-only-path"): the runtime's
// defaults plus the given paths, trimmed, without trailing "/", each once; NONE (any case)
// empties what came before, the defaults included. An empty result list means none given.
QJsonArray pathOverrides(const QStringList &values, const QString &flag);

// --publish-socket host_path:container_path: [{containerPath, hostPath}] with the host path
// made absolute. A socket already at the host path is refused (it may be in use); anything else
// there is deleted, and the host path's folder is made.
QJsonArray publishedSockets(const QStringList &specs);
// The listening socket of each published socket while the container runs, and its removal.
void openPublishedSockets(const QJsonArray &sockets);
void closePublishedSockets(const QJsonArray &sockets);

// The kernel file a new container copies: --kernel (made absolute; it must exist), else the
// default kernel given (empty when none is set).
QString kernelSource(const QString &defaultKernel, const ParsedArgs &parsed);
// kernel.json of a container folder whose kernel.bin is kernelBinary: the path as a file URL,
// the platform and the command line (the defaults, then each --kernel-arg).
QJsonObject kernelDescription(const QString &kernelBinary, const QJsonObject &platform,
                              const QStringList &kernelArgs);

} // namespace sim
