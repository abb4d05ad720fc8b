#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// Pure readers over the argument list of an imported command line.

// Whether an option of `run` and `create` takes the next argument as its value.
bool runOptionTakesValue(const QString &argument);

// The position of the image at or after start: options that take a value skip it too,
// other options skip themselves, the first other word is the image.
std::optional<qsizetype> imageTokenIndex(const QStringList &arguments, qsizetype start);
// The image of a typed run command line.
std::optional<QString> imageReferenceInCommand(const QString &text);
// The value of "--restart" ("--restart x" or "--restart=x"); the first one wins.
std::optional<QString> restartPolicy(const QStringList &arguments);
// The restart policy the app keeps, as a wish to start the container when the app starts.
inline const QString keptRestartPolicy = QStringLiteral("unless-stopped");
// What the console says of the restart option of a typed command, which the tool does not
// have and the run leaves out; none when the command has none. `keptFor` names the container
// that is to start when the app starts (unless-stopped, once a run has started it).
std::optional<QString> restartPolicyNote(const QStringList &typed, const std::optional<QString> &keptFor);
// The value of "--name", read the same way.
std::optional<QString> containerNameOption(const QStringList &arguments);
// The container a `run` or `create` argument list started: the name given with --name before the
// image, else, after a successful `create` or detached `run` (-d, --detach, or a group of short
// flags holding d), the id the tool printed as the last line of its output. None otherwise (a
// foreground run prints the container's own output).
std::optional<QString> startedContainerName(const QStringList &arguments, int exitCode,
                                            const QString &output);
// The position after the first "run", or 0 without one.
qsizetype positionAfterRun(const QStringList &arguments);
// The entrypoint options for a script inserted before the image, and the web server's
// command after an image that ends the list. Unchanged without "run", without an image
// or when the list names an entrypoint of its own.
QStringList withEntrypointOverride(const QStringList &arguments, const QString &scriptPath);
// Whether withEntrypointOverride would change the list, given a script.
bool acceptsEntrypointOverride(const QStringList &arguments);
// The host sides of the volume arguments ("~" expanded), those that are absolute, in order.
QStringList volumeSpecHostPaths(const QStringList &arguments);
// The host sides of the volume arguments as typed (the piece before the first ":" of each "-v" value).
QStringList volumeSpecHosts(const QStringList &arguments);
// Named volumes of "-v"/"--volume" values and of "--mount type=volume" values, without duplicates.
QStringList namedVolumesInArguments(const QStringList &arguments);
// A `run` or `create` command line with the "~" of its volume and mount host paths expanded
// (see expandHomeInMountOptions) in the options before the image; other commands unchanged.
QStringList withHomeExpanded(const QStringList &arguments);
// Whether the command creates, starts, stops or removes containers.
bool isContainerChangingCommand(const QStringList &arguments);

// The last `limit` characters of text.
QString lastCharacters(const QString &text, qsizetype limit);
// The last non-empty line of a chunk of output, if any.
std::optional<QString> lastLineOf(const QString &chunk);

} // namespace moorline
