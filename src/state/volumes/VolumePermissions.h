#pragma once

#include "records/ListRecords.h"
#include "json/JSONValue.h"

#include <QString>

#include <optional>

namespace moorline {

// A user and group id pair, as `id` and `stat` print them.
struct OwnerIds {
    qint64 uid = 0;
    qint64 gid = 0;

    QString text() const { return QString::number(uid) + u':' + QString::number(gid); }
    friend bool operator==(const OwnerIds &, const OwnerIds &) = default;
};

// The shell text that prints the owner of the first web root that exists.
extern const QString webRootOwnerCommand;

// The uid and gid in what `id` printed ("uid=33(www-data) gid=33(www-data) ...").
std::optional<OwnerIds> parseIdOutput(const QString &text);
// A whole number with an optional sign and nothing else, as `id -u` prints it (trimmed).
std::optional<qint64> signedInteger(const QString &text);
// "uid:gid" as `stat -c '%u:%g'` prints it.
std::optional<OwnerIds> parseOwnerPair(const QString &text);
// Where a volume is mounted in the container, read from its list record.
std::optional<QString> volumeDestination(const QString &volumeName, const ContainerListItem &container);
// The containers that mount the volume (volumeDestination finds it), in list order.
QList<ContainerListItem> containersMounting(const QString &volumeName,
                                            const QList<ContainerListItem> &containers);
// The host folder of a volume record: its mount point, else the folder of its source,
// else the same inside "config", "Config" or "configuration".
std::optional<QString> volumeMountpoint(const JSONObject &record);
// The recursive ownership change of a path inside a container, as shell text.
QString chownCommand(const OwnerIds &ids, const QString &path);

} // namespace moorline
