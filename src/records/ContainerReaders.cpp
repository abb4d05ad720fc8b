#include "records/ContainerReaders.h"

#include "json/JSONReaders.h"

#include <QStringList>

#include <cmath>

namespace moorline {

namespace {

JSONObject configurationOf(const JSONObject &record)
{
    return objectMember(record, u"configuration");
}

QJsonArray mountsOf(const JSONObject &record)
{
    return arrayMember(configurationOf(record), u"mounts");
}

JSONObject initProcessOf(const JSONObject &record)
{
    return objectMember(configurationOf(record), u"initProcess");
}

QString mountSource(const JSONObject &mount)
{
    return firstText(mount, {u"source", u"Source"}).value_or(QString());
}

QString mountDestination(const JSONObject &mount)
{
    return firstText(mount, {u"destination", u"Destination", u"target", u"Target"}).value_or(QString());
}

// "KEY=value" split at the first "=" with empty parts dropped, so "=C" reads as key C
// and "B=" as key B with an empty value.
std::optional<RunEnvVar> environmentVariable(QStringView entry)
{
    qsizetype start = 0;
    while (start < entry.size() && entry.at(start) == u'=')
        ++start;
    const QStringView rest = entry.mid(start);
    if (rest.isEmpty())
        return std::nullopt;
    const qsizetype separator = rest.indexOf(u'=');
    RunEnvVar variable;
    variable.key = (separator < 0 ? rest : rest.left(separator)).toString();
    if (separator >= 0)
        variable.value = rest.mid(separator + 1).toString();
    return variable;
}

// The whole number x as a 64-bit integer, when it is one and fits.
std::optional<qint64> wholeNumber(double x)
{
    constexpr double int64Bound = 9223372036854775808.0; // 2^63
    if (!(x >= -int64Bound && x < int64Bound))
        return std::nullopt;
    return static_cast<qint64>(x);
}

QString cpusText(const QJsonValue &cpus)
{
    if (cpus.isString())
        return cpus.toString();
    if (!cpus.isDouble())
        return {};
    const double count = cpus.toDouble();
    if (const auto whole = wholeNumber(count); whole && static_cast<double>(*whole) == count)
        return QString::number(*whole);
    return shortestNumberText(count);
}

QString memoryText(const QJsonValue &memory)
{
    if (memory.isString())
        return memory.toString();
    if (!memory.isDouble())
        return {};
    const auto bytes = wholeNumber(std::trunc(memory.toDouble()));
    if (!bytes)
        return shortestNumberText(memory.toDouble());
    constexpr qint64 gibibyte = qint64(1) << 30;
    constexpr qint64 mebibyte = qint64(1) << 20;
    if (*bytes % gibibyte == 0)
        return QString::number(*bytes / gibibyte) + u'g';
    if (*bytes % mebibyte == 0)
        return QString::number(*bytes / mebibyte) + u'm';
    return QString::number(*bytes);
}

} // namespace

std::optional<QString> containerImageReference(const JSONObject &record)
{
    const JSONObject configuration = configurationOf(record);
    const auto image = configuration.constFind(u"image");
    if (image != configuration.constEnd() && image.value().isObject())
        return firstText(image.value().toObject(), {u"reference", u"name", u"image", u"Image"});
    return firstText(configuration, {u"image", u"Image"});
}

QList<RunVolumeMapping> containerMounts(const JSONObject &record)
{
    QList<RunVolumeMapping> volumes;
    for (const QJsonValue &element : mountsOf(record)) {
        if (!element.isObject())
            continue;
        const JSONObject mount = element.toObject();
        QString source = mountSource(mount);
        QString destination = mountDestination(mount);
        if (source.isEmpty() || destination.isEmpty())
            continue;
        RunVolumeMapping volume;
        volume.hostPath = std::move(source);
        volume.containerPath = std::move(destination);
        volume.readOnly = isReadOnlyMount(mount);
        volumes.append(std::move(volume));
    }
    return volumes;
}

bool isReadOnlyMount(const JSONObject &mount)
{
    for (const QJsonValue &option : arrayMember(mount, u"options")) {
        if (!option.isString())
            continue;
        const QString text = option.toString();
        if (text.compare(u"ro", Qt::CaseInsensitive) == 0 ||
            text.compare(u"readonly", Qt::CaseInsensitive) == 0)
            return true;
    }
    const QJsonValue readOnly = mount.value(u"readOnly");
    return readOnly.isBool() && readOnly.toBool();
}

EntrypointScriptMount entrypointScriptMount(const JSONObject &record)
{
    for (const QJsonValue &element : mountsOf(record)) {
        if (!element.isObject())
            continue;
        const JSONObject mount = element.toObject();
        if (mountDestination(mount) == entrypointScriptContainerPath)
            return {true, mountSource(mount)};
    }
    return {};
}

QList<RunEnvVar> containerEnvironment(const JSONObject &record)
{
    QList<RunEnvVar> variables;
    for (const QJsonValue &element : arrayMember(initProcessOf(record), u"environment")) {
        if (!element.isString())
            continue;
        if (auto variable = environmentVariable(element.toString()))
            variables.append(std::move(*variable));
    }
    return variables;
}

QString containerCommand(const JSONObject &record)
{
    QStringList arguments;
    for (const QJsonValue &element : arrayMember(initProcessOf(record), u"arguments")) {
        if (element.isString())
            arguments.append(element.toString());
    }
    return arguments.join(u' ');
}

ContainerResources containerResources(const JSONObject &record)
{
    const JSONObject resources = objectMember(configurationOf(record), u"resources");
    return {cpusText(resources.value(u"cpus")), memoryText(resources.value(u"memoryInBytes"))};
}

QString containerFolderKey(const ContainerListItem &row)
{
    if (auto key = firstText(configurationOf(row.raw), {u"id", u"ID", u"name", u"Name"}))
        return *key;
    return row.id.isEmpty() ? row.name : row.id;
}

} // namespace moorline
