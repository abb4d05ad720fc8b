#include "state/VolumePermissions.h"

#include "json/JSONReaders.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace moorline {

const QString webRootOwnerCommand =
    u"stat -c '%u:%g' /var/www/html 2>/dev/null || stat -c '%u:%g' /var/www 2>/dev/null || "
    u"stat -c '%u:%g' /usr/share/nginx/html 2>/dev/null || stat -c '%u:%g' /srv/http 2>/dev/null"_s;

namespace {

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
    const auto configuration = container.raw.constFind(u"configuration");
    if (configuration == container.raw.constEnd() || !configuration.value().isObject())
        return std::nullopt;
    const JSONObject config = configuration.value().toObject();
    const auto mounts = config.constFind(u"mounts");
    if (mounts == config.constEnd() || !mounts.value().isArray())
        return std::nullopt;
    for (const QJsonValue &element : mounts.value().toArray()) {
        if (!element.isObject())
            continue;
        const JSONObject mount = element.toObject();
        const QString source = firstText(mount, {u"source", u"Source"}).value_or(QString());
        if (source == volumeName || source.contains(u"/volumes/"_s + volumeName) ||
            source.endsWith(u'/' + volumeName) || source.endsWith(u'/' + volumeName + u'/'))
            return firstText(mount, {u"destination", u"Destination", u"target", u"Target"})
                .value_or(QString());
    }
    return std::nullopt;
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

QString singleQuotedShellWord(const QString &text)
{
    QString quoted = text;
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u'\'' + quoted + u'\'';
}

QString chownCommand(const OwnerIds &ids, const QString &path)
{
    return u"chown -R "_s + ids.text() + u' ' + singleQuotedShellWord(path);
}

QCoro::Task<std::optional<OwnerIds>> containerIds(std::shared_ptr<ToolRunner> runner, QString reference)
{
    if (reference.isEmpty())
        co_return std::nullopt;
    const QStringList args{u"exec"_s, reference, u"id"_s};
    const CLIResult result = co_await runner->run(args);
    if (result.exitCode != 0)
        co_return std::nullopt;
    co_return parseIdOutput(result.stdout);
}

QCoro::Task<std::optional<qint64>> wwwDataId(std::shared_ptr<ToolRunner> runner, QString reference,
                                             QString option)
{
    const QStringList args{u"exec"_s, reference, u"sh"_s, u"-lc"_s,
                           u"id "_s + option + u" www-data 2>/dev/null"_s};
    const CLIResult result = co_await runner->run(args);
    if (result.exitCode != 0)
        co_return std::nullopt;
    co_return signedInteger(result.stdout.trimmed());
}

QCoro::Task<OwnerIds> preferredOwnerIds(std::shared_ptr<ToolRunner> runner, QString reference, OwnerIds ids)
{
    if (ids.uid != 0)
        co_return ids;
    const QStringList statArgs{u"exec"_s, reference, u"sh"_s, u"-lc"_s, webRootOwnerCommand};
    const CLIResult stat = co_await runner->run(statArgs);
    if (stat.exitCode == 0) {
        if (const auto owner = parseOwnerPair(stat.stdout.trimmed()))
            co_return *owner;
    }
    const QString uidOption = u"-u"_s;
    const QString gidOption = u"-g"_s;
    const auto uid = co_await wwwDataId(runner, reference, uidOption);
    const auto gid = co_await wwwDataId(runner, reference, gidOption);
    if (uid && gid)
        co_return OwnerIds{*uid, *gid};
    co_return OwnerIds{0, ids.gid};
}

} // namespace moorline
