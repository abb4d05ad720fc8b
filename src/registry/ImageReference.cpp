#include "registry/ImageReference.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace moorline {

bool isRegistryComponent(QStringView text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return false;
    const QStringView first = text.left(slash);
    return first.contains(u'.') || first.contains(u':') || first == u"localhost";
}

bool readsAsOption(QStringView reference)
{
    return reference.trimmed().startsWith(u'-');
}

QString optionLikeReferenceMessage(const QString &reference)
{
    return u"Invalid image reference \"%1\": it starts with \"-\", so the tool would read it as an option."_s
        .arg(reference.trimmed());
}

std::optional<ParsedImageReference> parseImageReference(const QString &text, const QString &defaultRegistry)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || readsAsOption(trimmed))
        return std::nullopt;
    ParsedImageReference parsed;
    QString rest;
    if (isRegistryComponent(trimmed)) {
        // The registry part is never empty here, so splitting once at the first "/" drops no piece.
        const qsizetype slash = trimmed.indexOf(u'/');
        parsed.registry = trimmed.left(slash);
        rest = trimmed.mid(slash + 1);
    } else {
        parsed.registry = defaultRegistry;
        rest = trimmed;
    }
    const qsizetype at = rest.indexOf(u'@');
    if (at >= 0) {
        parsed.repository = rest.left(at);
        parsed.reference = rest.mid(at + 1);
    } else {
        const qsizetype colon = rest.lastIndexOf(u':');
        const qsizetype slash = rest.lastIndexOf(u'/');
        if (colon < 0 || slash > colon) {
            parsed.repository = rest;
            parsed.reference = u"latest"_s;
        } else {
            parsed.repository = rest.left(colon);
            parsed.reference = rest.mid(colon + 1);
        }
    }
    if (parsed.repository.isEmpty())
        return std::nullopt;
    return parsed;
}

bool matchesTargetPlatform(const QJsonValue &entry)
{
    const QJsonValue platform = entry.toObject().value(u"platform"_s);
    if (!platform.isObject())
        return false;
    const QJsonObject object = platform.toObject();
    const QString architecture = object.value(u"architecture"_s).toString().toLower();
    const QString os = object.value(u"os"_s).toString().toLower();
    return architecture == u"arm64"_s && os == u"linux"_s;
}

std::optional<QString> manifestDigest(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject manifest = document.object();
    const QJsonValue config = manifest.value(u"config"_s);
    if (config.isObject()) {
        const QJsonValue digest = config.toObject().value(u"digest"_s);
        if (digest.isString())
            return digest.toString();
    }
    const QJsonValue manifests = manifest.value(u"manifests"_s);
    if (!manifests.isArray())
        return std::nullopt;
    const QJsonArray entries = manifests.toArray();
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            return std::nullopt;
    }
    for (const QJsonValue &entry : entries) {
        if (!matchesTargetPlatform(entry))
            continue;
        const QJsonValue digest = entry.toObject().value(u"digest"_s);
        if (digest.isString())
            return digest.toString();
        break;
    }
    if (entries.isEmpty())
        return std::nullopt;
    const QJsonValue first = entries.first().toObject().value(u"digest"_s);
    if (first.isString())
        return first.toString();
    return std::nullopt;
}

std::optional<QMap<QString, QString>> parseBearerChallenge(const QString &header)
{
    const QString trimmed = header.trimmed();
    if (!trimmed.startsWith(u"bearer "_s, Qt::CaseInsensitive))
        return std::nullopt;
    QMap<QString, QString> parameters;
    const QStringList pieces = trimmed.mid(7).split(u',', Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            continue;
        // Split once at the first "=", empty parts dropped: "=x" and "x=" give one part.
        QString key = piece.left(equals);
        QString value = piece.mid(equals + 1);
        if (key.isEmpty()) {
            // The leading "=" was an empty piece; the split happens at the next "=".
            const qsizetype next = value.indexOf(u'=');
            if (next <= 0 || next == value.size() - 1)
                continue;
            key = value.left(next);
            value = value.mid(next + 1);
        }
        if (value.isEmpty())
            continue;
        key = key.trimmed();
        value = value.trimmed();
        if (value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.size() >= 2 ? value.mid(1, value.size() - 2) : QString();
        parameters.insert(key, value);
    }
    if (parameters.isEmpty())
        return std::nullopt;
    return parameters;
}

} // namespace moorline
