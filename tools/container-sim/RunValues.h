#pragma once

// The values of run's and create's options, read as the tool reads them; a bad value fails
// with the tool's message (exit 1).

#include "ArgParser.h"
#include "StateStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace sim {

// --cpus and --memory: {cpuOverhead, cpus, memoryInBytes} (4 CPUs and 1 GiB by default; memory
// in whole MiB, at least 200 MiB).
QJsonObject containerResources(const ParsedArgs &parsed);
// -p/--publish: [host-ip:]host-port:container-port[/tcp|udp], ranges as one entry with a count.
QJsonArray publishedPorts(const QStringList &specs);
// -l/--label: key=value or key; a value holding "=" is refused.
QJsonObject containerLabels(const QStringList &labels);
// --cap-add/--cap-drop: upper case with CAP_ in front, or ALL.
QJsonArray capabilities(const QStringList &names);
// --ulimit type=soft[:hard]: [{hard, limit, soft}].
QJsonArray rlimits(const QStringList &specs);
// --network name[,mac=…][,mtu=…] (default: the "default" network; "none" attaches none).
QJsonArray containerNetworks(const StateStore &store, const ParsedArgs &parsed, const QString &id);
// --platform os/arch[/variant] (arm64 gets v8), else --os and --arch.
QJsonObject containerPlatform(const ParsedArgs &parsed);

} // namespace sim
