#include "StateView.h"

#include "RunPaths.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace sim {

// --- mounts -----------------------------------------------------------------

QString MountRecord::destination() const
{
    return m_json.value(u"destination"_s).toString();
}

QString MountRecord::source() const
{
    return m_json.value(u"source"_s).toString();
}

bool MountRecord::isBind() const
{
    return m_json.value(u"type"_s).toObject().contains(u"virtiofs"_s);
}

bool MountRecord::isVolume() const
{
    return m_json.value(u"type"_s).toObject().contains(u"volume"_s);
}

QString MountRecord::volumeName() const
{
    return m_json.value(u"type"_s).toObject().value(u"volume"_s).toObject().value(u"name"_s).toString();
}

// --- container records ------------------------------------------------------

QJsonObject ContainerRecord::configuration() const
{
    return m_json.value(u"configuration"_s).toObject();
}

QString ContainerRecord::id() const
{
    return configuration().value(u"id"_s).toString();
}

QString ContainerRecord::imageReference() const
{
    return configuration().value(u"image"_s).toObject().value(u"reference"_s).toString();
}

QJsonObject ContainerRecord::initProcess() const
{
    return configuration().value(u"initProcess"_s).toObject();
}

QList<MountRecord> ContainerRecord::mounts() const
{
    QList<MountRecord> mounts;
    for (const QJsonValue &m : configuration().value(u"mounts"_s).toArray())
        mounts.append(MountRecord(m.toObject()));
    return mounts;
}

QJsonArray ContainerRecord::networks() const
{
    return configuration().value(u"networks"_s).toArray();
}

QStringList ContainerRecord::networkNames() const
{
    QStringList names;
    for (const QJsonValue &n : networks())
        names.append(n.toObject().value(u"network"_s).toString());
    return names;
}

QString ContainerRecord::state() const
{
    return m_json.value(u"state"_s).toString();
}

bool ContainerRecord::isRunning() const
{
    return state() == u"running"_s;
}

bool ContainerRecord::isMachine() const
{
    const QJsonObject labels = configuration().value(u"labels"_s).toObject();
    return labels.value(u"com.apple.container.plugin"_s).toString() == u"machine"_s;
}

bool ContainerRecord::hasStartedDate() const
{
    return m_json.contains(u"startedDate"_s);
}

QString ContainerRecord::startedDate() const
{
    return m_json.value(u"startedDate"_s).toString();
}

bool ContainerRecord::autoRemove() const
{
    return m_json.value(u"autoRemove"_s).toBool();
}

int ContainerRecord::seq() const
{
    return m_json.value(u"seq"_s).toInt();
}

QJsonObject ContainerRecord::address(const QString &network) const
{
    return m_json.value(u"addresses"_s).toObject().value(network).toObject();
}

QJsonObject ContainerRecord::ownership() const
{
    return m_json.value(u"ownership"_s).toObject();
}

void ContainerRecord::markRunning(const QString &startedDate)
{
    m_json.insert(u"state"_s, u"running"_s);
    m_json.insert(u"startedDate"_s, startedDate);
}

void ContainerRecord::markStopped()
{
    // The runtime's listeners of the published sockets go with it.
    if (isRunning())
        closePublishedSockets(configuration().value(u"publishedSockets"_s).toArray());
    m_json.insert(u"state"_s, u"stopped"_s);
    m_json.remove(u"addresses"_s);
}

void ContainerRecord::forgetStartedDate()
{
    m_json.remove(u"startedDate"_s);
}

void ContainerRecord::setAddresses(const QJsonObject &addresses)
{
    m_json.insert(u"addresses"_s, addresses);
}

void ContainerRecord::setOwnership(const QJsonObject &ownership)
{
    m_json.insert(u"ownership"_s, ownership);
}

// --- containers -------------------------------------------------------------

QList<ContainerRecord> containersInOrder(const StateStore &store)
{
    const QJsonObject all = store.section(u"containers"_s);
    QList<ContainerRecord> list;
    list.reserve(all.size());
    for (auto it = all.begin(); it != all.end(); ++it)
        list.append(ContainerRecord(it.value().toObject()));
    std::sort(list.begin(), list.end(),
              [](const ContainerRecord &a, const ContainerRecord &b) { return a.seq() < b.seq(); });
    return list;
}

ContainerRecord findContainer(const StateStore &store, const QString &id)
{
    return ContainerRecord(store.record(u"containers"_s, id));
}

void putContainer(StateStore &store, const ContainerRecord &record)
{
    store.putRecord(u"containers"_s, record.id(), record.json());
}

void removeContainer(StateStore &store, const QString &id)
{
    store.removeRecord(u"containers"_s, id);
}

// --- volumes ----------------------------------------------------------------

bool isAnonymousVolume(const QJsonObject &volume)
{
    return volume.value(u"configuration"_s)
        .toObject()
        .value(u"labels"_s)
        .toObject()
        .contains(u"com.apple.container.resource.anonymous"_s);
}

QString volumeOwner(const StateStore &store, const QString &name)
{
    return store.record(u"volumes"_s, name).value(u"owner"_s).toString();
}

void setVolumeOwner(StateStore &store, const QString &name, const QString &owner)
{
    QJsonObject volume = store.record(u"volumes"_s, name);
    if (volume.isEmpty())
        return;
    volume.insert(u"owner"_s, owner);
    store.putRecord(u"volumes"_s, name, volume);
}

// --- networks ---------------------------------------------------------------

QJsonObject networkStatus(const StateStore &store, const QString &name)
{
    return store.record(u"networks"_s, name).value(u"status"_s).toObject();
}

QString networkSubnet(const QJsonObject &network)
{
    return network.value(u"status"_s).toObject().value(u"ipv4Subnet"_s).toString();
}

} // namespace sim
