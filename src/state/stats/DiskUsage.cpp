#include "state/stats/DiskUsage.h"

#include "json/JSONValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QStringList knownKinds{u"images"_s, u"containers"_s, u"volumes"_s, u"buildCache"_s};

std::optional<double> wholeNumber(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    const double number = value.toDouble(-1);
    if (!value.isDouble() || !std::isfinite(number) || number < 0 || number != std::floor(number))
        return std::nullopt;
    return number;
}

std::optional<qint64> count(const QJsonObject &object, QLatin1StringView key)
{
    const auto number = wholeNumber(object, key);
    if (!number || *number > 9.0e18)
        return std::nullopt;
    return qint64(*number);
}

std::optional<quint64> bytes(const QJsonObject &object, QLatin1StringView key)
{
    const auto number = wholeNumber(object, key);
    if (!number)
        return std::nullopt;
    const qint64 exact = object.value(key).toInteger(-1);
    return exact >= 0 ? quint64(exact) : quint64(std::min(*number, 1.8e19));
}

// The keys of a JSON object's text in the order they are written (a QJsonObject holds them
// sorted). The text has been parsed already, so only strings, nesting and colons matter.
QStringList keysInWrittenOrder(QByteArrayView json)
{
    QStringList keys;
    int depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype start = i;
            for (++i; i < json.size() && json[i] != '"'; ++i)
                i += json[i] == '\\' ? 1 : 0;
            qsizetype next = i + 1;
            while (next < json.size() && QChar::isSpace(uchar(json[next])))
                ++next;
            if (depth != 1 || next >= json.size() || json[next] != ':')
                continue;
            // The key as JSON decodes it, escapes and all.
            const QByteArray element = "[" + json.sliced(start, i + 1 - start).toByteArray() + "]";
            keys.append(QJsonDocument::fromJson(element).array().at(0).toString());
        }
    }
    keys.removeDuplicates();
    return keys;
}

DiskUsageKind usageKind(const QString &key, const QJsonObject &object)
{
    return DiskUsageKind{key, count(object, "total"_L1), count(object, "active"_L1),
                         bytes(object, "sizeInBytes"_L1), bytes(object, "reclaimable"_L1)};
}

} // namespace

QString DiskUsageKind::title() const
{
    static const QHash<QString, QString> titles{{u"images"_s, u"Images"_s},
                                                {u"containers"_s, u"Containers"_s},
                                                {u"volumes"_s, u"Volumes"_s},
                                                {u"buildCache"_s, u"Build Cache"_s}};
    return titles.value(key, key);
}

std::optional<QList<DiskUsageKind>> readDiskUsage(QByteArrayView json)
{
    const std::optional<JSONValue> value = JSONValue::decode(json);
    if (!value || !value->isObject())
        return std::nullopt;
    const QJsonObject root = value->objectValue();
    QList<DiskUsageKind> kinds;
    for (const QString &key : knownKinds) {
        if (root.value(key).isObject())
            kinds.append(usageKind(key, root.value(key).toObject()));
    }
    QStringList others = keysInWrittenOrder(json);
    for (const QString &key : root.keys()) {
        if (!others.contains(key)) // not found in the text: after those that were, sorted
            others.append(key);
    }
    for (const QString &key : std::as_const(others)) {
        if (!knownKinds.contains(key) && root.value(key).isObject())
            kinds.append(usageKind(key, root.value(key).toObject()));
    }
    return kinds;
}

} // namespace moorline
