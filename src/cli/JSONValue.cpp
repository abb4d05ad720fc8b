#include "cli/JSONValue.h"

#include <QHashFunctions>
#include <QJsonDocument>

#include <charconv>
#include <cmath>

namespace moorline {

namespace {

QJsonValue normalized(const QJsonValue &value)
{
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

std::optional<QJsonDocument> parseDocument(QByteArrayView json)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

} // namespace

JSONValue::JSONValue(const QJsonValue &value) : m_value(normalized(value)) {}

JSONValue::Kind JSONValue::kind() const
{
    switch (m_value.type()) {
    case QJsonValue::Object:
        return Kind::Object;
    case QJsonValue::Array:
        return Kind::Array;
    case QJsonValue::String:
        return Kind::String;
    case QJsonValue::Double:
        return Kind::Number;
    case QJsonValue::Bool:
        return Kind::Bool;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return Kind::Null;
}

std::optional<JSONValue> JSONValue::decode(QByteArrayView json)
{
    // Qt parses only objects and arrays at the top level; a one-element array
    // wrapper accepts every kind of document with the same strictness.
    QByteArray wrapped;
    wrapped.reserve(json.size() + 2);
    wrapped.append('[').append(json.data(), json.size()).append(']');
    const auto document = parseDocument(wrapped);
    if (!document || !document->isArray() || document->array().size() != 1)
        return std::nullopt;
    return JSONValue(document->array().at(0));
}

QByteArray JSONValue::encode() const
{
    // Serialise inside an array and strip the brackets, so scalars encode too.
    QByteArray text = QJsonDocument(QJsonArray{m_value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

bool operator==(const JSONValue &a, const JSONValue &b)
{
    // QJsonValue compares numbers by value (an integer and a double holding the same value are equal).
    return a.kind() == b.kind() && a.qt() == b.qt();
}

size_t qHash(const JSONValue &value, size_t seed)
{
    // Qt hashes doubles so that 0 and -0 collide; objects and arrays hash their contents.
    return qHashMulti(seed, static_cast<int>(value.kind()), value.qt());
}

JSONValue member(const JSONObject &object, QStringView key)
{
    return JSONValue(object.value(key));
}

std::optional<QList<JSONObject>> parseJSONObjectArray(QByteArrayView utf8)
{
    const auto document = parseDocument(utf8);
    if (!document || !document->isArray())
        return std::nullopt;
    const QJsonArray array = document->array();
    QList<JSONObject> objects;
    objects.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (element.isObject())
            objects.append(element.toObject());
    }
    return objects;
}

QString shortestNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

std::optional<QString> textValue(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::String:
        return value.stringValue();
    case JSONValue::Kind::Number:
        return shortestNumberText(value.numberValue());
    case JSONValue::Kind::Bool:
        return value.boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

QString portText(const JSONValue &value)
{
    if (value.isNumber()) {
        const double number = value.numberValue();
        const double rounded = std::round(number);           // halves away from zero
        constexpr double int64Bound = 9223372036854775808.0; // 2^63
        if (number == rounded && rounded >= -int64Bound && rounded < int64Bound)
            return QString::number(static_cast<qint64>(rounded));
    }
    return textValue(value).value_or(QString());
}

std::optional<QString> firstText(const JSONObject &object, std::initializer_list<QStringView> keys)
{
    for (QStringView key : keys) {
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            continue;
        if (auto text = textValue(JSONValue(it.value())))
            return text;
    }
    return std::nullopt;
}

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
    const auto document = parseDocument(trimmed.toUtf8());
    if (!document)
        return text;
    return QString::fromUtf8(document->toJson(QJsonDocument::Indented)).trimmed();
}

} // namespace moorline
