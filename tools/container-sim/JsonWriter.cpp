#include "JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sim {

namespace {

void appendString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '/':
            out.append("\\/");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xf]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void appendNumber(QByteArray &out, double d)
{
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
        out.append(QByteArray::number(static_cast<qint64>(d)));
    else if (std::isfinite(d))
        out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
    else
        out.append('0');
}

// Keys in UTF-8 byte order, which is the order the tool's encoder uses.
std::vector<std::pair<QByteArray, QString>> sortedKeys(const QJsonObject &object)
{
    std::vector<std::pair<QByteArray, QString>> keys;
    keys.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.emplace_back(it.key().toUtf8(), it.key());
    std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return keys;
}

void write(QByteArray &out, const QJsonValue &value, bool pretty, int depth)
{
    const auto indent = [&](int level) { out.append(QByteArray(level * 2, ' ')); };
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        return;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QJsonValue::Double:
        appendNumber(out, value.toDouble());
        return;
    case QJsonValue::String:
        appendString(out, value.toString());
        return;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        out.append('[');
        if (pretty) {
            out.append('\n');
            bool first = true;
            for (const QJsonValue &element : array) {
                if (!first)
                    out.append(",\n");
                first = false;
                indent(depth + 1);
                write(out, element, pretty, depth + 1);
            }
            out.append('\n');
            indent(depth);
        } else {
            bool first = true;
            for (const QJsonValue &element : array) {
                if (!first)
                    out.append(',');
                first = false;
                write(out, element, pretty, depth + 1);
            }
        }
        out.append(']');
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        out.append('{');
        bool first = true;
        if (pretty)
            out.append('\n');
        for (const auto &[utf8, key] : sortedKeys(object)) {
            if (!first)
                out.append(pretty ? ",\n" : ",");
            first = false;
            if (pretty)
                indent(depth + 1);
            appendString(out, key);
            out.append(pretty ? " : " : ":");
            write(out, object.value(key), pretty, depth + 1);
        }
        if (pretty) {
            out.append('\n');
            indent(depth);
        }
        out.append('}');
        return;
    }
    }
}

} // namespace

QByteArray writeCompactJson(const QJsonValue &value)
{
    QByteArray out;
    out.reserve(4096);
    write(out, value, false, 0);
    return out;
}

QByteArray writePrettyJson(const QJsonValue &value)
{
    QByteArray out;
    out.reserve(8192);
    write(out, value, true, 0);
    return out;
}

QByteArray jsonString(const QString &text)
{
    QByteArray out;
    appendString(out, text);
    return out;
}

} // namespace sim
