#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// The CPU and memory values the tool or its service would refuse, told before anything runs.
// An empty text is no problem: the tool's default applies.

// The tool takes whole CPUs only ("1.5" is a usage error), and at least one.
std::optional<QString> cpusProblem(const QString &text);
// A size the tool cannot read, or one below the service's minimum of 200 MiB. A number without
// a unit is bytes to the tool ("512" is 512 bytes): that gets its own message.
std::optional<QString> memoryProblem(const QString &text);
// A container name the tool refuses: 2 to 63 letters, digits, "_", "." or "-", starting with a
// letter or digit.
std::optional<QString> containerNameProblem(const QString &name);
// The first problem with the CPU and memory options of a `run` or `create` argument list
// ("--cpus 2", "--cpus=2", "-c 2", and the same for --memory and -m), read only before the
// image: what follows it is the container's own command. None for other commands.
std::optional<QString> runOptionsProblem(const QStringList &arguments);

} // namespace moorline
