#pragma once

#include "cli/JSONValue.h"

#include <QJsonArray>
#include <QStringView>

namespace moorline {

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
