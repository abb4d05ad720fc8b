#pragma once

#include <QByteArray>
#include <QJsonValue>

namespace sim {

// Writes a QJsonValue tree in the byte layout of the tool's JSON encoder:
// keys sorted by their UTF-8 bytes, '/' escaped as "\/", integers without a fraction,
// and, for the pretty form, a two-space indent, "key" : value and empty containers
// written as "[\n\n<indent>]".
QByteArray writeCompactJson(const QJsonValue &value);
QByteArray writePrettyJson(const QJsonValue &value);

// A JSON string literal in the same escaping (quotes included).
QByteArray jsonString(const QString &text);

} // namespace sim
