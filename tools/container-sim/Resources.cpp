#include "Resources.h"

#include "Catalog.h"
#include "Cli.h"
#include "JsonWriter.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace sim {

bool legacyMode()
{
    static const bool legacy = qEnvironmentVariableIntValue("CONTAINER_SIM_LEGACY") != 0;
    return legacy;
}

// --- containers -------------------------------------------------------------

namespace {

// The network attachments `list` and `inspect` show: one per network while running, none otherwise.
QJsonArray containerAttachments(const StateStore &store, const ContainerRecord &record)
{
    QJsonArray attachments;
    if (!record.isRunning())
        return attachments;
    for (const QJsonValue &n : record.networks()) {
        const QJsonObject net = n.toObject();
        const QString name = net.value(u"network"_s).toString();
        const QJsonObject address = record.address(name);
        const QJsonObject status = networkStatus(store, name);
        QJsonObject a{{u"network"_s, name},
                      {u"hostname"_s, net.value(u"options"_s).toObject().value(u"hostname"_s)},
                      {u"ipv4Address"_s, address.value(u"ipv4"_s).toString() + u"/24"_s},
                      {u"ipv4Gateway"_s, status.value(u"ipv4Gateway"_s)},
                      {u"macAddress"_s, address.value(u"mac"_s)},
                      {u"mtu"_s, 1280},
                      {u"variant"_s, hasNetworkCommands() ? u"reserved"_s : u"allocationOnly"_s}};
        if (address.contains(u"ipv6"_s))
            a.insert(u"ipv6Address"_s, address.value(u"ipv6"_s).toString() + u"/64"_s);
        attachments.append(a);
    }
    return attachments;
}

} // namespace

QJsonObject containerResource(const StateStore &store, const ContainerRecord &record)
{
    const QJsonObject configuration = record.configuration();
    QJsonObject status{{u"state"_s, record.state()}, {u"networks"_s, containerAttachments(store, record)}};
    if (record.hasStartedDate())
        status.insert(u"startedDate"_s, record.startedDate());
    return QJsonObject{
        {u"id"_s, configuration.value(u"id"_s)}, {u"configuration"_s, configuration}, {u"status"_s, status}};
}

QByteArray legacyContainerJson(const StateStore &store, const ContainerRecord &record)
{
    QJsonObject configuration = record.configuration();
    for (const auto &key :
         {u"creationDate"_s, u"shmSize"_s, u"stopSignal"_s, u"maskedPaths"_s, u"readonlyPaths"_s})
        configuration.remove(key);
    QJsonObject resources = configuration.value(u"resources"_s).toObject();
    resources.remove(u"cpuOverhead"_s);
    configuration.insert(u"resources"_s, resources);
    QJsonArray networks;
    for (const QJsonValue &a : containerAttachments(store, record)) {
        QJsonObject attachment = a.toObject();
        attachment.remove(u"variant"_s);
        networks.append(attachment);
    }
    // The older releases wrote keys in no fixed order; this is the order of their sample output.
    QByteArray out = "{\"status\":" + jsonString(record.state()) +
                     ",\"configuration\":" + writeCompactJson(configuration) +
                     ",\"networks\":" + writeCompactJson(networks);
    if (record.hasStartedDate()) {
        const QDateTime started = QDateTime::fromString(record.startedDate(), Qt::ISODate);
        out += ",\"startedDate\":" + writeCompactJson(referenceDateSeconds(started) + 0.318);
    }
    return out + '}';
}

QStringList containerTableRow(const StateStore &store, const ContainerRecord &record)
{
    const QJsonObject configuration = record.configuration();
    QStringList ips;
    for (const QJsonValue &a : containerAttachments(store, record))
        ips.append(a.toObject().value(u"ipv4Address"_s).toString());
    const QJsonObject platform = configuration.value(u"platform"_s).toObject();
    const QJsonObject resources = configuration.value(u"resources"_s).toObject();
    const qint64 memory = static_cast<qint64>(resources.value(u"memoryInBytes"_s).toDouble());
    return {record.id(),
            record.imageReference(),
            platform.value(u"os"_s).toString(),
            platform.value(u"architecture"_s).toString(),
            record.state(),
            ips.join(u','),
            QString::number(resources.value(u"cpus"_s).toInt()),
            QString::number(memory / (1024 * 1024)) + u" MB"_s,
            record.startedDate()};
}

// --- images -----------------------------------------------------------------

QJsonObject imageEntry(const StateStore &store, const QString &reference)
{
    const QJsonValue local = store.section(u"imageData"_s).value(reference);
    if (local.isObject())
        return local.toObject();
    return Catalog::instance().find(reference);
}

QString manifestDigest(const QString &reference, const QString &platform)
{
    return u"sha256:"_s + sha256Hex((reference + u'#' + platform).toUtf8());
}

qint64 variantSize(const QJsonObject &entry, const QString &platform)
{
    const qint64 base = static_cast<qint64>(entry.value(u"size"_s).toDouble());
    if (platform.startsWith(u"linux/arm64"_s))
        return base;
    const qint64 spread = sha256Hex(platform.toUtf8()).left(4).toLongLong(nullptr, 16) % 9;
    return base - base * (spread + 2) / 100;
}

QJsonObject platformObject(const QString &text)
{
    const QStringList parts = text.split(u'/');
    QJsonObject platform{{u"os"_s, parts.value(0)}, {u"architecture"_s, parts.value(1)}};
    if (parts.size() > 2)
        platform.insert(u"variant"_s, parts[2]);
    return platform;
}

QJsonObject indexDescriptor(const QJsonObject &entry)
{
    return QJsonObject{{u"digest"_s, entry.value(u"digest"_s)},
                       {u"mediaType"_s, u"application/vnd.oci.image.index.v1+json"_s},
                       {u"size"_s, entry.value(u"indexSize"_s)}};
}

namespace {

bool isEmptyLayerStep(const QString &step)
{
    static const QStringList keywords{u"ENV "_s,     u"CMD "_s,  u"ENTRYPOINT "_s, u"STOPSIGNAL "_s,
                                      u"WORKDIR "_s, u"USER "_s, u"EXPOSE "_s,     u"LABEL "_s};
    for (const QString &k : keywords) {
        if (step.startsWith(k))
            return true;
    }
    return false;
}

QJsonObject variantJson(const QJsonObject &entry, const QString &platform)
{
    const QString reference = entry.value(u"reference"_s).toString();
    const QString created = entry.value(u"created"_s).toString();
    QJsonObject config = platformObject(platform);
    config.insert(u"config"_s, entry.value(u"config"_s));
    config.insert(u"created"_s, created);
    QJsonArray history;
    QJsonArray diffIds;
    int layer = 0;
    for (const QJsonValue &step : entry.value(u"history"_s).toArray()) {
        const QString text = step.toString();
        QJsonObject item{{u"created"_s, created}, {u"created_by"_s, text}};
        item.insert(u"comment"_s,
                    text.startsWith(u"# debian"_s) ? u"debuerreotype 0.15"_s : u"buildkit.dockerfile.v0"_s);
        if (isEmptyLayerStep(text))
            item.insert(u"empty_layer"_s, true);
        else
            diffIds.append(u"sha256:"_s +
                           sha256Hex((reference + platform + QString::number(layer++)).toUtf8()));
        history.append(item);
    }
    if (diffIds.isEmpty())
        diffIds.append(u"sha256:"_s + sha256Hex((reference + platform).toUtf8()));
    config.insert(u"history"_s, history);
    config.insert(u"rootfs"_s, QJsonObject{{u"type"_s, u"layers"_s}, {u"diff_ids"_s, diffIds}});
    return QJsonObject{{u"config"_s, config},
                       {u"digest"_s, manifestDigest(reference, platform)},
                       {u"platform"_s, platformObject(platform)},
                       {u"size"_s, static_cast<double>(variantSize(entry, platform))}};
}

} // namespace

QJsonObject imageResource(const StateStore &store, const QString &reference)
{
    const QJsonObject entry = imageEntry(store, reference);
    const QJsonObject local = store.record(u"images"_s, reference);
    QJsonArray variants;
    for (const QJsonValue &p : local.value(u"platforms"_s).toArray())
        variants.append(variantJson(entry, p.toString()));
    const QString digest = entry.value(u"digest"_s).toString();
    return QJsonObject{{u"configuration"_s, QJsonObject{{u"creationDate"_s, entry.value(u"created"_s)},
                                                        {u"descriptor"_s, indexDescriptor(entry)},
                                                        {u"name"_s, reference}}},
                       {u"id"_s, digest.mid(digest.indexOf(u':') + 1)},
                       {u"variants"_s, variants}};
}

QByteArray legacyImageJson(const StateStore &store, const QString &reference)
{
    const QJsonObject entry = imageEntry(store, reference);
    qint64 total = 0;
    for (const QJsonValue &p : store.record(u"images"_s, reference).value(u"platforms"_s).toArray())
        total += variantSize(entry, p.toString());
    return "{\"reference\":" + jsonString(reference) + ",\"fullSize\":" + jsonString(byteCountText(total)) +
           ",\"descriptor\":" + writeCompactJson(indexDescriptor(entry)) + '}';
}

// --- networks ---------------------------------------------------------------

QJsonObject networkResource(const QJsonObject &record)
{
    const QJsonObject configuration = record.value(u"configuration"_s).toObject();
    return QJsonObject{{u"configuration"_s, configuration},
                       {u"id"_s, configuration.value(u"name"_s)},
                       {u"status"_s, record.value(u"status"_s)}};
}

} // namespace sim
