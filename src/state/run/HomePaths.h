#pragma once

#include <QString>
#include <QStringList>

namespace moorline {

// The tool takes host paths as they are: a "~" reaches it unexpanded and names no folder.
// These put the user's home folder in its place before a command line goes to the tool.

// The home folder in place of a leading "~" that stands alone or before "/" ("~", "~/site").
// Another user's home ("~user/site") and every other text stay as they are.
QString expandHome(const QString &path);

// A volume value ("host:container[:options]") with its host side expanded. A value without a
// container side names only a container path and stays as it is, as do named volumes.
QString expandHomeInVolume(const QString &spec);

// A mount value ("type=bind,source=~/site,target=/srv") with its source ("source=" or "src=")
// expanded; every other directive as it was.
QString expandHomeInMount(const QString &spec);

// The arguments with the host sides of the volume options ("-v x", "-vx", "--volume x",
// "--volume=x") and mount options ("--mount x", "--mount=x") expanded, looking only at the
// arguments before end: what follows the image is the container's own command.
QStringList expandHomeInMountOptions(QStringList arguments, qsizetype end);

} // namespace moorline
