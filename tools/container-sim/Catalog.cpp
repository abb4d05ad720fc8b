#include "Catalog.h"

#include "Cli.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace sim {

extern const char builtinCatalogJson[];

namespace {

QJsonObject parseCatalog(const QByteArray &bytes, const QString &origin)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail(u"cannot read the image catalog %1: %2"_s.arg(origin, error.errorString()));
    QJsonObject root = doc.object();
    if (root.value(u"images"_s).isObject())
        root = root.value(u"images"_s).toObject();
    return root;
}

// Fills in what an entry leaves out, deterministically from its reference.
QJsonObject completeEntry(const QString &reference, QJsonObject entry)
{
    const QString seed = sha256Hex(reference.toUtf8());
    if (!entry.value(u"digest"_s).isString())
        entry.insert(u"digest"_s, u"sha256:"_s + sha256Hex((reference + u"#index"_s).toUtf8()));
    if (!entry.value(u"indexSize"_s).isDouble())
        entry.insert(u"indexSize"_s, 9000 + static_cast<int>(seed.left(3).toUInt(nullptr, 16) % 1500));
    if (!entry.value(u"created"_s).isString())
        entry.insert(u"created"_s, u"2026-07-01T12:00:00Z"_s);
    if (!entry.value(u"platforms"_s).isArray())
        entry.insert(u"platforms"_s, QJsonArray{u"linux/amd64"_s, u"linux/arm64/v8"_s});
    if (!entry.value(u"size"_s).isDouble())
        entry.insert(u"size"_s, 25000000 + static_cast<int>(seed.mid(3, 5).toUInt(nullptr, 16) % 50000000));
    if (!entry.value(u"config"_s).isObject())
        entry.insert(u"config"_s, QJsonObject{{u"Cmd"_s, QJsonArray{u"/bin/sh"_s}}});
    if (!entry.value(u"users"_s).isObject())
        entry.insert(u"users"_s, QJsonObject{{u"root"_s, u"0:0"_s}, {u"nobody"_s, u"65534:65534"_s}});
    entry.insert(u"reference"_s, reference);
    return entry;
}

} // namespace

const Catalog &Catalog::instance()
{
    static const Catalog catalog;
    return catalog;
}

Catalog::Catalog()
{
    m_entries = parseCatalog(QByteArray(builtinCatalogJson), u"(built in)"_s);
    const QString extra = envString("CONTAINER_SIM_CATALOG");
    if (extra.isEmpty())
        return;
    QFile file(extra);
    if (!file.open(QIODevice::ReadOnly))
        fail(u"cannot read the image catalog %1: %2"_s.arg(extra, file.errorString()));
    const QJsonObject overlay = parseCatalog(file.readAll(), extra);
    for (auto it = overlay.begin(); it != overlay.end(); ++it) {
        const QString reference = normalizeReference(it.key());
        if (reference.isEmpty() || !it.value().isObject())
            fail(u"cannot read the image catalog %1: bad entry '%2'"_s.arg(extra, it.key()));
        QJsonObject merged = m_entries.value(reference).toObject();
        const QJsonObject fields = it.value().toObject();
        for (auto f = fields.begin(); f != fields.end(); ++f)
            merged.insert(f.key(), f.value());
        m_entries.insert(reference, merged);
    }
}

QJsonObject Catalog::find(const QString &reference) const
{
    const QJsonValue value = m_entries.value(reference);
    if (!value.isObject())
        return {};
    return completeEntry(reference, value.toObject());
}

QPair<QString, QString> Catalog::credentialsFor(const QString &host) const
{
    QPair<QString, QString> credentials;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        if (registryHost(it.key()) != host || !entry.value(u"private"_s).toBool())
            continue;
        if (entry.contains(u"username"_s))
            credentials.first = entry.value(u"username"_s).toString();
        if (entry.contains(u"password"_s))
            credentials.second = entry.value(u"password"_s).toString();
    }
    return credentials;
}

QString normalizeReference(const QString &input)
{
    QString text = input.trimmed();
    static const QRegularExpression valid(u"^[a-zA-Z0-9][a-zA-Z0-9._/:-]*$"_s);
    if (text.isEmpty() || !valid.match(text.section(u'@', 0, 0)).hasMatch() || text.contains(u"//"_s))
        return {};
    QString digest;
    const qsizetype at = text.indexOf(u'@');
    if (at >= 0) {
        digest = text.mid(at);
        text = text.left(at);
        if (!digest.startsWith(u"@sha256:"_s))
            return {};
    }
    QStringList parts = text.split(u'/');
    const QString first = parts.first();
    const bool hasDomain =
        parts.size() > 1 && (first.contains(u'.') || first.contains(u':') || first == u"localhost"_s);
    QString domain = u"docker.io"_s;
    if (hasDomain)
        domain = parts.takeFirst();
    if (domain == u"index.docker.io"_s)
        domain = u"docker.io"_s;
    if (domain == u"docker.io"_s && parts.size() == 1)
        parts.prepend(u"library"_s);
    QString path = parts.join(u'/');
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    const bool hasTag = path.indexOf(u':', lastSlash + 1) >= 0;
    if (!hasTag && digest.isEmpty())
        path += u":latest"_s;
    const QString repository = path.left(path.indexOf(u':', lastSlash + 1));
    if (repository != repository.toLower())
        return {};
    for (const QString &component : repository.split(u'/')) {
        if (component.isEmpty())
            return {};
    }
    return domain + u'/' + path + digest;
}

QString denormalizeReference(const QString &reference)
{
    if (reference.startsWith(u"docker.io/library/"_s))
        return reference.mid(18);
    if (reference.startsWith(u"docker.io/"_s))
        return reference.mid(10);
    return reference;
}

QPair<QString, QString> splitNameTag(const QString &denormalized)
{
    const qsizetype at = denormalized.indexOf(u'@');
    if (at >= 0)
        return {denormalized.left(at), denormalized.mid(at + 1)};
    const qsizetype colon = denormalized.lastIndexOf(u':');
    if (colon > denormalized.lastIndexOf(u'/'))
        return {denormalized.left(colon), denormalized.mid(colon + 1)};
    return {denormalized, QString()};
}

QString registryHost(const QString &reference)
{
    const QString domain = reference.section(u'/', 0, 0);
    return domain == u"docker.io"_s ? u"registry-1.docker.io"_s : domain;
}

bool lookupUser(const QJsonObject &image, const QString &user, int *uid, int *gid)
{
    const QString name = user.section(u':', 0, 0);
    const QString group = user.contains(u':') ? user.section(u':', 1) : QString();
    const QJsonObject users = image.value(u"users"_s).toObject();
    bool ok = false;
    int u = name.toInt(&ok);
    int g = -1;
    if (ok) {
        // A numeric user: its group is the one of the user with that uid, if any.
        for (auto it = users.begin(); it != users.end(); ++it) {
            if (it.value().toString().section(u':', 0, 0).toInt() == u)
                g = it.value().toString().section(u':', 1).toInt();
        }
        if (g < 0)
            g = u == 0 ? 0 : u;
    } else if (users.contains(name)) {
        u = users.value(name).toString().section(u':', 0, 0).toInt();
        g = users.value(name).toString().section(u':', 1).toInt();
    } else {
        return false;
    }
    if (!group.isEmpty()) {
        bool gok = false;
        const int numeric = group.toInt(&gok);
        if (gok)
            g = numeric;
        else if (users.contains(group))
            g = users.value(group).toString().section(u':', 1).toInt();
        else
            return false;
    }
    *uid = u;
    *gid = g;
    return true;
}

QString userName(const QJsonObject &image, int uid)
{
    const QJsonObject users = image.value(u"users"_s).toObject();
    for (auto it = users.begin(); it != users.end(); ++it) {
        if (it.value().toString().section(u':', 0, 0).toInt() == uid)
            return it.key();
    }
    return {};
}

QString groupName(const QJsonObject &image, int gid)
{
    const QJsonObject users = image.value(u"users"_s).toObject();
    for (auto it = users.begin(); it != users.end(); ++it) {
        if (it.value().toString().section(u':', 1).toInt() == gid)
            return it.key();
    }
    return {};
}

QString imageFile(const QJsonObject &image, const QString &path)
{
    const QJsonValue lines = image.value(u"files"_s).toObject().value(path);
    if (!lines.isArray())
        return {};
    QStringList text;
    for (const QJsonValue &line : lines.toArray())
        text.append(line.toString());
    return text.join(u'\n') + u'\n';
}

} // namespace sim
