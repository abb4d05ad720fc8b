#pragma once

#include "json/JSONValue.h"

#include <QString>

namespace moorline {

// Pretty, key-sorted JSON of a value for the inspector; "{}" when it cannot be produced.
QString prettyJSON(const JSONValue &value);
// A parsed document as pretty-printed text. Here and in the other two, empty arrays and objects
// are written on one line, as "[]" and "{}".
QString prettyDocument(const QJsonDocument &document);
// Tool output prepared for display: JSON documents pretty-printed, anything else unchanged.
QString prettyPrintedOutput(const QString &text);

} // namespace moorline
