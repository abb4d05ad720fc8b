#include "state/volumes/VolumePermissions.h"

#include "cli/CommandText.h"
#include "records/ContainerReaders.h"
#include "json/JSONReaders.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace moorline {

const QString webRootOwnerCommand =
    u"stat -c '%u:%g' /var/www/html 2>/dev/null || stat -c '%u:%g' /var/www 2>/dev/null || "
    u"stat -c '%u:%g' /usr/share/nginx/html 2>/dev/null || stat -c '%u:%g' /srv/http 2>/dev/null"_s;

std::optional<qint64> signedInteger(const QString &text)
{
    qsizetype start = 0;
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        start = 1;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.mid(text.startsWith(u'+') ? 1 : 0).toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

namespace {

std::optional<QString> mountpointIn(const JSONObject &record)
{
    if (auto mountpoint = firstText(record, {u"mountpoint", u"Mountpoint", u"path", u"Path"}))
        return mountpoint;
    if (auto source = firstText(record, {u"source", u"Source"}))
        return QFileInfo(*source).path();
    return std::nullopt;
}

} // namespace

std::optional<OwnerIds> parseIdOutput(const QString &text)
{
    static const QRegularExpression pattern(u"uid=(\\d+).*gid=(\\d+)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto uid = signedInteger(match.captured(1));
    const auto gid = signedInteger(match.captured(2));
    if (!uid || !gid)
        return std::nullopt;
    return OwnerIds{*uid, *gid};
}

std::optional<OwnerIds> parseOwnerPair(const QString &text)
{
    // At most two pieces, empty ones dropped: the second keeps any further colons.
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == u':')
        ++start;
    const qsizetype colon = text.indexOf(u':', start);
    if (colon < 0 || colon + 1 >= text.size())
        return std::nullopt;
    const auto uid = signedInteger(text.mid(start, colon - start));
    const auto gid = signedInteger(text.mid(colon + 1));
    if (!uid || !gid)
        return std::nullopt;
    return OwnerIds{*uid, *gid};
}

std::optional<QString> volumeDestination(const QString &volumeName, const ContainerListItem &container)
{
    for (const ContainerMount &mount : containerMounts(container.raw)) {
        if (mount.kind == MountKind::Volume && mount.volumeName == volumeName)
            return mount.destination;
        if (mount.kind != MountKind::Bind)
            continue;
        // A path whose last folder is the volume, or a volume's disk image
        // ("…/volumes/<name>/volume.img"); whole names only: "web2" is not "web".
        const QStringList pieces = mount.source.split(u'/', Qt::SkipEmptyParts);
        const qsizetype n = pieces.size();
        if ((n >= 1 && pieces.last() == volumeName) ||
            (n >= 3 && pieces.at(n - 3) == u"volumes" && pieces.at(n - 2) == volumeName &&
             pieces.last() == u"volume.img"))
            return mount.destination;
    }
    return std::nullopt;
}

QList<ContainerListItem> containersMounting(const QString &volumeName,
                                            const QList<ContainerListItem> &containers)
{
    QList<ContainerListItem> mounting;
    for (const ContainerListItem &container : containers) {
        if (volumeDestination(volumeName, container))
            mounting.append(container);
    }
    return mounting;
}

std::optional<QString> volumeMountpoint(const JSONObject &record)
{
    if (auto found = mountpointIn(record))
        return found;
    // The first of the inner keys that is present decides; one that is not an object ends the search.
    for (QStringView key : {u"config", u"Config", u"configuration"}) {
        const auto inner = record.constFind(key);
        if (inner == record.constEnd())
            continue;
        if (!inner.value().isObject())
            return std::nullopt;
        return mountpointIn(inner.value().toObject());
    }
    return std::nullopt;
}

QString chownCommand(const OwnerIds &ids, const QString &path)
{
    return u"chown -R "_s + ids.text() + u' ' + shellWord(path);
}

} // namespace moorline
