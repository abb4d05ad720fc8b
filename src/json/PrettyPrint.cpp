#include "json/PrettyPrint.h"

#include <QJsonDocument>

namespace moorline {

QString prettyJSON(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::Object:
        return QString::fromUtf8(QJsonDocument(value.objectValue()).toJson(QJsonDocument::Indented))
            .trimmed();
    case JSONValue::Kind::Array:
        return QString::fromUtf8(QJsonDocument(value.arrayValue()).toJson(QJsonDocument::Indented)).trimmed();
    default: {
        const QByteArray encoded = value.encode();
        return encoded.isEmpty() ? QStringLiteral("{}") : QString::fromUtf8(encoded);
    }
    }
}

QString prettyPrintedOutput(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(u'{') && !trimmed.startsWith(u'['))
        return text;
    const auto document = parseJSONDocument(trimmed.toUtf8());
    if (!document)
        return text;
    return prettyDocument(*document);
}

QString prettyDocument(const QJsonDocument &document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed();
}

} // namespace moorline
