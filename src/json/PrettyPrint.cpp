#include "json/PrettyPrint.h"

#include <QJsonDocument>

namespace moorline {

namespace {

// Qt lays out an empty array or object over two lines ("[" and an indented "]"); written as
// "[]" and "{}" they read as what they are. A string in laid-out JSON never holds a raw line
// break, so a bracket, a line break, blanks and the closing bracket are always structure.
QString withEmptyContainersInline(const QByteArray &laidOut)
{
    QByteArray joined;
    joined.reserve(laidOut.size());
    const qsizetype size = laidOut.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = laidOut[i];
        joined.append(c);
        if (c != '[' && c != '{')
            continue;
        qsizetype next = i + 1;
        while (next < size && laidOut[next] == ' ')
            ++next;
        if (next >= size || laidOut[next] != '\n')
            continue;
        while (next < size && (laidOut[next] == ' ' || laidOut[next] == '\n'))
            ++next;
        if (next < size && laidOut[next] == (c == '[' ? ']' : '}')) {
            joined.append(laidOut[next]);
            i = next;
        }
    }
    return QString::fromUtf8(joined).trimmed();
}

} // namespace

QString prettyJSON(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::Object:
        return prettyDocument(QJsonDocument(value.objectValue()));
    case JSONValue::Kind::Array:
        return prettyDocument(QJsonDocument(value.arrayValue()));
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
    return withEmptyContainersInline(document.toJson(QJsonDocument::Indented));
}

} // namespace moorline
