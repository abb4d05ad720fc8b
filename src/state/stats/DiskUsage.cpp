#include "state/stats/DiskUsage.h"

#include "records/ContainerSettings.h"
#include "json/JSONValue.h"

#include <QJsonObject>
#include <QSet>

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

DiskUsageKind usageKind(const QString &key, const QJsonObject &object)
{
    return DiskUsageKind{key, count(object, "total"_L1), count(object, "active"_L1),
                         bytes(object, "sizeInBytes"_L1), bytes(object, "reclaimable"_L1)};
}

// The network every container joins by default, which `network prune` always spares.
bool isBuiltinNetwork(const NetworkListItem &network)
{
    const QJsonObject labels = network.raw.value(u"configuration"_s).toObject().value(u"labels"_s).toObject();
    return network.name == u"default"_s ||
           labels.value(u"com.apple.container.resource.role"_s).toString() == u"builtin"_s;
}

bool isRunning(const ContainerListItem &container)
{
    return container.state.compare(u"running"_s, Qt::CaseInsensitive) == 0;
}

QStringList sorted(QStringList names)
{
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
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
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        if (!knownKinds.contains(it.key()) && it.value().isObject())
            kinds.append(usageKind(it.key(), it.value().toObject()));
    }
    return kinds;
}

bool isUntaggedImage(const QString &reference)
{
    // The list names every tagged image with its tag; one pulled by digest keeps the digest.
    return reference.contains(u'@');
}

bool isToolImage(const QString &reference)
{
    return reference.contains(u"containerization/vminit"_s) ||
           reference.contains(u"container-builder-shim"_s);
}

ReclaimPlan reclaimPlan(const QList<ContainerListItem> &containers, const QList<ImageListItem> &images,
                        const QList<VolumeListItem> &volumes, const QList<NetworkListItem> &networks)
{
    ReclaimPlan plan;
    QSet<QString> usedImages;
    QSet<QString> usedVolumes;
    QSet<QString> usedNetworks;
    for (const ContainerListItem &container : containers) {
        if (!isRunning(container))
            plan.stoppedContainers.append(container.name.isEmpty() ? container.id : container.name);
        usedImages.insert(container.image);
        const ContainerSettings settings = containerSettings(container.raw);
        for (const ContainerMount &mount : settings.mounts) {
            if (mount.kind == MountKind::Volume)
                usedVolumes.insert(mount.volumeName);
        }
        for (const NetworkAttachment &attachment : settings.networks.value_or(QList<NetworkAttachment>()))
            usedNetworks.insert(attachment.network);
    }
    for (const ImageListItem &image : images) {
        if (usedImages.contains(image.reference) || isToolImage(image.reference))
            continue;
        (isUntaggedImage(image.reference) ? plan.untaggedImages : plan.unusedTaggedImages)
            .append(image.reference);
    }
    for (const VolumeListItem &volume : volumes) {
        if (!usedVolumes.contains(volume.name))
            plan.unusedVolumes.append(volume.name);
    }
    for (const NetworkListItem &network : networks) {
        if (!isBuiltinNetwork(network) && !usedNetworks.contains(network.name))
            plan.unusedNetworks.append(network.name);
    }
    plan.stoppedContainers = sorted(plan.stoppedContainers);
    plan.untaggedImages = sorted(plan.untaggedImages);
    plan.unusedTaggedImages = sorted(plan.unusedTaggedImages);
    plan.unusedVolumes = sorted(plan.unusedVolumes);
    plan.unusedNetworks = sorted(plan.unusedNetworks);
    return plan;
}

} // namespace moorline
