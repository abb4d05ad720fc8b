#include "json/JSONValue.h"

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

} // namespace

std::optional<QJsonDocument> parseJSONDocument(QByteArrayView json)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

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
    const auto document = parseJSONDocument(wrapped);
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

QList<JSONObject> jsonObjects(const QJsonArray &array)
{
    QList<JSONObject> objects;
    objects.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (element.isObject())
            objects.append(element.toObject());
    }
    return objects;
}

std::optional<QList<JSONObject>> parseJSONObjectArray(QByteArrayView utf8)
{
    const auto document = parseJSONDocument(utf8);
    if (!document || !document->isArray())
        return std::nullopt;
    return jsonObjects(document->array());
}

} // namespace moorline
