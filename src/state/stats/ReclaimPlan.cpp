/*
 * Decides which containers, images, volumes and networks can be removed, working only on lists
 * already read. Users first gathers what the containers and machines refer to; reclaimPlan then
 * offers what is not referred to, along with the containers that are not running. stillReclaimable
 * repeats that on fresh lists and splits an earlier choice into names still offered and names kept
 * with a reason. Names are compared as plain text throughout, so both readings must spell them
 * alike.
 */
#include "state/stats/ReclaimPlan.h"

#include "records/ContainerSettings.h"

#include <QHash>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// The name used in the plan and in the reasons; the id steps in when a container has no name.
QString keyOf(const ContainerListItem &container)
{
    return container.name.isEmpty() ? container.id : container.name;
}

bool isRunning(const ContainerListItem &container)
{
    // Letter case does not matter. Any other text, an empty one too, counts as not running.
    return container.state.compare(u"running"_s, Qt::CaseInsensitive) == 0;
}

// The network every container joins by default, which the tool never deletes.
bool isBuiltinNetwork(const NetworkListItem &network)
{
    // A missing or differently typed level reads as an empty object, so a network without labels
    // is judged by its name alone.
    const QJsonObject labels = network.raw.value(u"configuration"_s).toObject().value(u"labels"_s).toObject();
    return network.name == u"default"_s ||
           labels.value(u"com.apple.container.resource.role"_s).toString() == u"builtin"_s;
}

// Who uses each image, volume and network: the first container or machine found.
struct Users {
    // Each hash leads from the name of a resource to the container or machine using it. Stopped
    // containers count as users as well, so their images and volumes are not offered while they
    // exist.
    QHash<QString, QString> images;
    QHash<QString, QString> volumes;
    QHash<QString, QString> networks;

    explicit Users(const ReclaimInventory &inventory)
    {
        // Machines are added after the containers, and insert replaces an earlier entry: if
        // containers a and b share an image, b is the one named as its user.
        for (const QList<ContainerListItem> *list : {&inventory.containers, &inventory.machines}) {
            for (const ContainerListItem &container : *list)
                add(container);
        }
    }

  private:
    void add(const ContainerListItem &container)
    {
        const QString key = keyOf(container);
        images.insert(container.image, key);
        const ContainerSettings settings = containerSettings(container.raw);
        for (const ContainerMount &mount : settings.mounts) {
            // Only mounts of the volume kind name a volume; the other kinds say nothing about
            // volume use.
            if (mount.kind == MountKind::Volume)
                volumes.insert(mount.volumeName, key);
        }
        for (const NetworkAttachment &attachment : settings.networks.value_or(QList<NetworkAttachment>()))
            networks.insert(attachment.network, key);
    }
};

QStringList sorted(QStringList names)
{
    // Duplicates go so that no name is passed twice to a delete command.
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

// Why a name the lists no longer offer stays: used now by `users`, or no longer listed at all.
KeptItem keptFor(const QString &name, bool listed, const QHash<QString, QString> &users)
{
    // The order matters: a name that is gone gets that reason even if a container still refers to
    // it.
    if (!listed)
        return {name, u"it no longer exists"_s, true};
    if (users.contains(name))
        return {name, u"%1 uses it now"_s.arg(users.value(name))};
    // Listed and without a known user, yet not offered, such as a network that now carries the
    // builtin role.
    return {name, u"it is no longer unused"_s};
}

// The chosen names still offered; the others kept, each asked `why`.
template <typename Why>
QStringList stillOffered(const QStringList &chosen, const QStringList &offered, QList<KeptItem> &kept,
                         Why why)
{
    // Keeps the order of `chosen`; each name ends up in exactly one of the two lists.
    QStringList remaining;
    for (const QString &name : chosen) {
        if (offered.contains(name))
            remaining.append(name);
        else
            kept.append(why(name));
    }
    return remaining;
}

} // namespace

bool ReclaimPlan::isEmpty() const
{
    return stoppedContainers.isEmpty() && untaggedImages.isEmpty() && unusedTaggedImages.isEmpty() &&
           unusedVolumes.isEmpty() && unusedNetworks.isEmpty();
}

bool isUntaggedImage(const QString &reference)
{
    // The list names every tagged image with its tag; one pulled by digest keeps the digest.
    return reference.contains(u'@');
}

// Matches part of the reference, so registry and tag make no difference. reclaimPlan leaves these
// images out even when no container uses them.
bool isToolImage(const QString &reference)
{
    return reference.contains(u"containerization/vminit"_s) ||
           reference.contains(u"container-builder-shim"_s);
}

// For example, a stopped container "web" with image "app:1" and volume "data" is itself offered,
// but "app:1" and "data" are not, as it still uses them; once it is deleted, a later plan can
// offer both. Machines only count as users and are not offered for removal.
ReclaimPlan reclaimPlan(const ReclaimInventory &inventory)
{
    const Users users(inventory);
    ReclaimPlan plan;
    for (const ContainerListItem &container : inventory.containers) {
        if (!isRunning(container))
            plan.stoppedContainers.append(keyOf(container));
    }
    for (const ImageListItem &image : inventory.images) {
        // An image counts as used only if a container gives exactly the same reference. The others
        // are split by form: "app@sha256:..." goes to the untagged ones, "app:2" to the tagged.
        if (users.images.contains(image.reference) || isToolImage(image.reference))
            continue;
        (isUntaggedImage(image.reference) ? plan.untaggedImages : plan.unusedTaggedImages)
            .append(image.reference);
    }
    for (const VolumeListItem &volume : inventory.volumes) {
        if (!users.volumes.contains(volume.name))
            plan.unusedVolumes.append(volume.name);
    }
    for (const NetworkListItem &network : inventory.networks) {
        if (!isBuiltinNetwork(network) && !users.networks.contains(network.name))
            plan.unusedNetworks.append(network.name);
    }
    plan.stoppedContainers = sorted(plan.stoppedContainers);
    plan.untaggedImages = sorted(plan.untaggedImages);
    plan.unusedTaggedImages = sorted(plan.unusedTaggedImages);
    plan.unusedVolumes = sorted(plan.unusedVolumes);
    plan.unusedNetworks = sorted(plan.unusedNetworks);
    return plan;
}

ReclaimPlan stillReclaimable(const ReclaimPlan &chosen, const ReclaimInventory &now, QList<KeptItem> &kept)
{
    // The same rules run again on the fresh lists, so a chosen name survives only if it would be
    // offered now in the same group.
    const ReclaimPlan offered = reclaimPlan(now);
    const Users users(now);
    QStringList images, volumes, networks;
    // These hold every listed name, used or not, so that keptFor can tell a name that is gone from
    // one that is in use.
    for (const ImageListItem &image : now.images)
        images.append(image.reference);
    for (const VolumeListItem &volume : now.volumes)
        volumes.append(volume.name);
    for (const NetworkListItem &network : now.networks)
        networks.append(network.name);
    // The returned function refers to the lists and hashes above without copying them, so it may
    // only be called while this method runs, as it is below.
    const auto why = [](const QStringList &listed, const QHash<QString, QString> &usedBy) {
        return
            [&listed, &usedBy](const QString &name) { return keptFor(name, listed.contains(name), usedBy); };
    };
    ReclaimPlan remaining;
    // Containers take a path of their own, since Users records what containers use and not who
    // uses a container.
    remaining.stoppedContainers = stillStoppedContainers(chosen.stoppedContainers, now.containers, kept);
    remaining.untaggedImages =
        stillOffered(chosen.untaggedImages, offered.untaggedImages, kept, why(images, users.images));
    remaining.unusedTaggedImages =
        stillOffered(chosen.unusedTaggedImages, offered.unusedTaggedImages, kept, why(images, users.images));
    // If "data" was chosen and container "db" has mounted it since, it is missing from the offered
    // volumes and goes to `kept` with "db uses it now"; if the volume was deleted meanwhile, the
    // reason is that it no longer exists.
    remaining.unusedVolumes =
        stillOffered(chosen.unusedVolumes, offered.unusedVolumes, kept, why(volumes, users.volumes));
    remaining.unusedNetworks =
        stillOffered(chosen.unusedNetworks, offered.unusedNetworks, kept, why(networks, users.networks));
    return remaining;
}

} // namespace moorline
