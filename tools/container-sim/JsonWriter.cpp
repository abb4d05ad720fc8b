#include "JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sim {

namespace {

// Escapes like the tool's encoder: quotes, backslashes, slashes and control characters.
void appendString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    const char *run = utf8.constData(); // start of the characters not yet written
    const char *const end = run + utf8.size();
    for (const char *p = run; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/')
            continue;
        out.append(run, p - run);
        run = p + 1;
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
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xf]);
        }
    }
    out.append(run, end - run);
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

struct Member {
    QByteArray utf8Key;
    QString key;
    QJsonValue value;
};

// Members in UTF-8 byte order of their keys, which is the order the tool's encoder uses.
// QJsonObject usually holds them in that order already (always for ASCII keys).
std::vector<Member> sortedMembers(const QJsonObject &object)
{
    std::vector<Member> members;
    members.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it)
        members.push_back({it.key().toUtf8(), it.key(), it.value()});
    const auto byKey = [](const Member &a, const Member &b) { return a.utf8Key < b.utf8Key; };
    if (!std::is_sorted(members.begin(), members.end(), byKey))
        std::sort(members.begin(), members.end(), byKey);
    return members;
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
        for (const Member &member : sortedMembers(object)) {
            if (!first)
                out.append(pretty ? ",\n" : ",");
            first = false;
            if (pretty)
                indent(depth + 1);
            appendString(out, member.key);
            out.append(pretty ? " : " : ":");
            write(out, member.value, pretty, depth + 1);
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
