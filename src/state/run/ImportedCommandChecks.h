#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// What the Command tab refuses before anything runs, read from the typed words and from the
// arguments they become.

// A typed line that starts with "docker" but is no "docker run" (nor "docker container
// run"): the tool has no such command, so it is refused with a message naming it.
std::optional<QString> dockerCommandProblem(const QStringList &typed);

// The options a `run`, `create` or `exec` argument list gives before its image (or
// container) that the tool does not have, each once, in order: "--privileged", "-P" out of
// "-itP", "--hostname" out of "--hostname=web". Empty for other commands.
QStringList unknownToolOptions(const QStringList &arguments);
// All of them in one message, or none.
std::optional<QString> unknownOptionsProblem(const QStringList &arguments);

// Whether the argument list is a `run` or `exec` that keeps its input open on a terminal
// (-i and -t, apart or grouped) without detaching: the tool then reads the keyboard of a
// terminal, which only a terminal window can give it.
bool needsTerminal(const QStringList &arguments);
// What the console says of such a command.
QString needsTerminalMessage();

} // namespace moorline
