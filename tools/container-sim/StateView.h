#pragma once

#include "StateStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace sim {

// Typed reads and changes of the records in the state, so that the JSON layout of a stored
// record is written out in one place.

// One entry of a container's configuration.mounts.
class MountRecord {
  public:
    explicit MountRecord(const QJsonObject &json) : m_json(json) {}

    QString destination() const;
    QString source() const; // the host path of a bind mount, the image file of a volume, or "tmpfs"
    bool isBind() const;    // a host folder or file shared into the container
    bool isVolume() const;
    QString volumeName() const; // empty unless isVolume()

  private:
    QJsonObject m_json;
};

// A stored container: {configuration, state, startedDate?, autoRemove, seq, addresses?, ownership?}.
// The configuration is what `inspect` shows; the rest is the stand-in's own bookkeeping.
class ContainerRecord {
  public:
    ContainerRecord() = default;
    explicit ContainerRecord(const QJsonObject &json) : m_json(json) {}

    bool isNull() const { return m_json.isEmpty(); }
    const QJsonObject &json() const { return m_json; }

    QJsonObject configuration() const;
    QString id() const;
    QString imageReference() const;
    QJsonObject initProcess() const;
    QList<MountRecord> mounts() const;
    QJsonArray networks() const; // {network, options: {hostname, mtu, ...}} per attached network
    QStringList networkNames() const;

    QString state() const; // "running" or "stopped"
    bool isRunning() const;
    // A machine's backing container (labelled com.apple.container.plugin=machine): the
    // container commands' lists and `--all` pass over it, stats and inspect do not.
    bool isMachine() const;
    bool hasStartedDate() const;
    QString startedDate() const;
    bool autoRemove() const;
    int seq() const;
    // While running: {ipv4, mac, ipv6?} given to the container on the named network.
    QJsonObject address(const QString &network) const;
    QJsonObject ownership() const; // path -> "uid:gid", as changed by chown

    void markRunning(const QString &startedDate);
    void markStopped(); // gives up the addresses and the published sockets too
    void forgetStartedDate();
    void setAddresses(const QJsonObject &addresses);
    void setOwnership(const QJsonObject &ownership);

  private:
    QJsonObject m_json;
};

// --- containers -------------------------------------------------------------
QList<ContainerRecord> containersInOrder(const StateStore &store);         // in creation order
ContainerRecord findContainer(const StateStore &store, const QString &id); // null when missing
void putContainer(StateStore &store, const ContainerRecord &record);
void removeContainer(StateStore &store, const QString &id);

// --- volumes: {configuration: {name, labels, options, driver, ...}, owner?} --
bool isAnonymousVolume(const QJsonObject &volume);
// The owner ("uid:gid") a chown gave the volume's root; empty when none did.
QString volumeOwner(const StateStore &store, const QString &name);
void setVolumeOwner(StateStore &store, const QString &name, const QString &owner);

// --- networks: {configuration: {name, labels, ...}, status: {ipv4Subnet, ipv4Gateway, ipv6Subnet}}
QJsonObject networkStatus(const StateStore &store, const QString &name);
QString networkSubnet(const QJsonObject &network); // "192.168.64.0/24"

} // namespace sim
