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

// The kind named by a 1.x "type" object (or a plain type word); without one, told by the source.
MountKind mountKind(const JSONObject &mount, const QString &source)
{
    const QJsonValue type = mount.value(u"type");
    QString word;
    if (type.isObject() && !type.toObject().isEmpty())
        word = type.toObject().constBegin().key();
    else if (type.isString())
        word = type.toString();
    else
        return source.startsWith(u'/') || source.startsWith(u'~') ? MountKind::Bind : MountKind::Volume;
    word = word.toLower();
    if (word == u"virtiofs" || word == u"bind")
        return MountKind::Bind;
    if (word == u"volume")
        return MountKind::Volume;
    if (word == u"tmpfs")
        return MountKind::Tmpfs;
    return MountKind::Other;
}

// A volume's name: the type's "name", else the folder of its disk image
// ("…/volumes/<name>/volume.img"), else the source itself when it is no path.
QString volumeNameOf(const JSONObject &mount, const QString &source)
{
    const QJsonValue type = mount.value(u"type");
    if (type.isObject()) {
        if (auto name = textValue(member(type.toObject().value(u"volume").toObject(), u"name")))
            return *name;
    }
    const QStringList pieces = source.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() >= 3 && pieces.at(pieces.size() - 3) == u"volumes" && pieces.last() == u"volume.img")
        return pieces.at(pieces.size() - 2);
    return source.contains(u'/') ? QString() : source;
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

QList<ContainerMount> containerMounts(const JSONObject &record)
{
    QList<ContainerMount> mounts;
    for (const QJsonValue &element : mountsOf(record)) {
        if (!element.isObject())
            continue;
        const JSONObject object = element.toObject();
        ContainerMount mount;
        mount.source = mountSource(object);
        mount.destination = mountDestination(object);
        mount.kind = mountKind(object, mount.source);
        if (mount.destination.isEmpty() || (mount.source.isEmpty() && mount.kind != MountKind::Tmpfs))
            continue;
        if (mount.kind == MountKind::Volume)
            mount.volumeName = volumeNameOf(object, mount.source);
        for (const QJsonValue &option : arrayMember(object, u"options")) {
            if (option.isString())
                mount.options.append(option.toString());
        }
        mount.readOnly = isReadOnlyMount(object);
        mounts.append(std::move(mount));
    }
    return mounts;
}

QStringList bindMountSources(const JSONObject &record)
{
    QStringList sources;
    for (const ContainerMount &mount : containerMounts(record)) {
        if (mount.kind == MountKind::Bind)
            sources.append(mount.source);
    }
    return sources;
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

ContainerProcess containerProcess(const JSONObject &record)
{
    const JSONObject initProcess = initProcessOf(record);
    ContainerProcess process;
    process.executable = textValue(member(initProcess, u"executable")).value_or(QString());
    for (const QJsonValue &element : arrayMember(initProcess, u"arguments")) {
        if (element.isString())
            process.arguments.append(element.toString());
    }
    return process;
}

QList<PublishedPort> containerPublishedPorts(const JSONObject &record)
{
    QList<PublishedPort> ports;
    for (const QJsonValue &element : arrayMember(configurationOf(record), u"publishedPorts")) {
        if (!element.isObject())
            continue;
        const JSONObject object = element.toObject();
        PublishedPort port;
        port.hostAddress = textValue(member(object, u"hostAddress")).value_or(QString());
        port.hostPort = portText(member(object, u"hostPort"));
        port.containerPort = portText(member(object, u"containerPort"));
        port.protocol = textValue(member(object, u"proto")).value_or(QString()).toLower();
        const QJsonValue count = object.value(u"count");
        if (count.isDouble() && count.toDouble() >= 1 && count.toDouble() <= 65535)
            port.count = int(count.toDouble());
        if (!port.hostPort.isEmpty() && !port.containerPort.isEmpty())
            ports.append(std::move(port));
    }
    return ports;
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
