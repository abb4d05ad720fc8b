#pragma once

#include "json/JSONValue.h"

#include <initializer_list>
#include <optional>

#include <QJsonArray>
#include <QStringView>

namespace moorline {

// Text forms used by every record reader.
std::optional<QString> textValue(const JSONValue &value);
QString portText(const JSONValue &value);
std::optional<QString> firstText(const JSONObject &object, std::initializer_list<QStringView> keys);

// The shortest decimal text that reads back as the same number; integral values keep ".0".
// Magnitudes from 1e-4 up to below 1e16 (and zero) are written without an exponent
// ("100000.0", "0.0001"), others with one ("1e+16", "1e-05").
QString shortestNumberText(double value);

// Typed member access for the record readers: a missing or mistyped member reads as empty.

inline JSONObject objectMember(const JSONObject &object, QStringView key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || !it.value().isObject())
        return {};
    return it.value().toObject();
}

inline QJsonArray arrayMember(const JSONObject &object, QStringView key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || !it.value().isArray())
        return {};
    return it.value().toArray();
}

} // namespace moorline
