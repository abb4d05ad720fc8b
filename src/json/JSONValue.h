#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

namespace moorline {

// A text-keyed dictionary of JSON values, as the tool prints for one resource.
// Member order is not kept; keys are held sorted.
using JSONObject = QJsonObject;

// One JSON value with exactly six cases. It wraps Qt's immutable, implicitly
// shared QJsonValue, so decoding a document needs no second tree.
class JSONValue {
  public:
    // The order is the case index used for hashing.
    enum class Kind { Object = 0, Array = 1, String = 2, Number = 3, Bool = 4, Null = 5 };

    JSONValue() = default; // null
    explicit JSONValue(const QJsonValue &value);

    static JSONValue object(const JSONObject &members) { return JSONValue(QJsonValue(members)); }
    static JSONValue array(const QJsonArray &elements) { return JSONValue(QJsonValue(elements)); }
    static JSONValue string(const QString &text) { return JSONValue(QJsonValue(text)); }
    static JSONValue number(double value) { return JSONValue(QJsonValue(value)); }
    static JSONValue boolean(bool value) { return JSONValue(QJsonValue(value)); }
    static JSONValue null() { return {}; }

    Kind kind() const;
    bool isObject() const { return m_value.isObject(); }
    bool isArray() const { return m_value.isArray(); }
    bool isString() const { return m_value.isString(); }
    bool isNumber() const { return m_value.isDouble(); }
    bool isBool() const { return m_value.isBool(); }
    bool isNull() const { return kind() == Kind::Null; }

    JSONObject objectValue() const { return m_value.toObject(); }
    QJsonArray arrayValue() const { return m_value.toArray(); }
    QString stringValue() const { return m_value.toString(); }
    double numberValue() const { return m_value.toDouble(); }
    bool boolValue() const { return m_value.toBool(); }
    const QJsonValue &qt() const { return m_value; }

    // Decodes one JSON document of any kind (whitespace around it allowed).
    static std::optional<JSONValue> decode(QByteArrayView json);
    // Compact JSON text; null encodes as JSON null.
    QByteArray encode() const;

    friend bool operator==(const JSONValue &a, const JSONValue &b);

  private:
    QJsonValue m_value; // never Undefined
};

size_t qHash(const JSONValue &value, size_t seed = 0);

// The member of an object under key, as a JSONValue (a missing key is null).
JSONValue member(const JSONObject &object, QStringView key);

// Parses one JSON document (an object or an array at the top level); none when it is not valid JSON.
std::optional<QJsonDocument> parseJSONDocument(QByteArrayView json);

// The object elements of an array, in order.
QList<JSONObject> jsonObjects(const QJsonArray &array);

// Parses text that must be one JSON array and keeps its object elements in order.
// Anything else (not JSON, empty, a top-level object or scalar, trailing garbage) gives none.
std::optional<QList<JSONObject>> parseJSONObjectArray(QByteArrayView utf8);

} // namespace moorline
