#include "JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sim {

namespace {

// The encoder's two-character escapes; other control characters become "\\u00" and two hex digits.
struct Escape {
    char c;
    const char *text;
};
constexpr Escape shortEscapes[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'/', "\\/"},  {'\b', "\\b"},
                                   {'\f', "\\f"}, {'\n', "\\n"},  {'\r', "\\r"}, {'\t', "\\t"}};

void appendEscape(QByteArray &out, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    for (const Escape &escape : shortEscapes) {
        if (escape.c == static_cast<char>(c)) {
            out.append(escape.text);
            return;
        }
    }
    out.append("\\u00");
    out.append(hex[c >> 4]);
    out.append(hex[c & 0xf]);
}

// Escapes like the tool's encoder: quotes, backslashes, slashes and control characters.
void appendString(QByteArray &out, const QString &text)
{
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
        appendEscape(out, c);
    }
    out.append(run, end - run);
    out.append('"');
}

void appendNumber(QByteArray &out, double d)
{
    // Unsigned 64-bit counts go up to 2^64 - 1, which a double cannot hold: 2^64 stands for it.
    constexpr double twoTo64 = 18446744073709551616.0;
    if (d == twoTo64)
        out.append("18446744073709551615");
    else if (std::isfinite(d) && d == std::floor(d) && d >= 0 && d < twoTo64)
        out.append(QByteArray::number(static_cast<quint64>(d)));
    else if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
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

void write(QByteArray &out, const QJsonValue &value, bool pretty, int depth);

// "[...]" or "{...}" around items written by writeItem: in the pretty form one item a line,
// indented two spaces a level, and empty ones as "[\n\n<indent>]".
template <typename Items, typename WriteItem>
void writeContainer(QByteArray &out, char open, char close, const Items &items, bool pretty, int depth,
                    const WriteItem &writeItem)
{
    out.append(open);
    if (pretty)
        out.append('\n');
    bool first = true;
    for (const auto &item : items) {
        if (!first)
            out.append(pretty ? ",\n" : ",");
        first = false;
        if (pretty)
            out.append(QByteArray((depth + 1) * 2, ' '));
        writeItem(item);
    }
    if (pretty) {
        out.append('\n');
        out.append(QByteArray(depth * 2, ' '));
    }
    out.append(close);
}

void write(QByteArray &out, const QJsonValue &value, bool pretty, int depth)
{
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
    case QJsonValue::Array:
        writeContainer(out, '[', ']', value.toArray(), pretty, depth,
                       [&](const QJsonValue &element) { write(out, element, pretty, depth + 1); });
        return;
    case QJsonValue::Object:
        writeContainer(out, '{', '}', sortedMembers(value.toObject()), pretty, depth,
                       [&](const Member &member) {
                           appendString(out, member.key);
                           out.append(pretty ? " : " : ":");
                           write(out, member.value, pretty, depth + 1);
                       });
        return;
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
