#pragma once

#include "records/ContainerReaders.h"
#include "json/JSONValue.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// Everything `container run` and `container create` can set on a container, read from its list
// or inspect record (the 1.x shape and the pre-1.0 one: both keep these in "configuration").
// Texts are as the tool's options take them; an empty text or list was not stored.

// One attachment a container asked for: "name[,mac=…][,mtu=…]" to --network.
struct NetworkAttachment {
    QString network;
    QString macAddress;
    int mtu = 0; // 0: not stored

    friend bool operator==(const NetworkAttachment &, const NetworkAttachment &) = default;
};

// The resolver settings the container was given (--dns, --dns-domain, --dns-search, --dns-option).
struct DnsSettings {
    QStringList nameservers;
    QString domain;
    QStringList searchDomains;
    QStringList options;

    friend bool operator==(const DnsSettings &, const DnsSettings &) = default;
};

// The init process's user: a name or text as given to --user ({"raw":{"userString":…}}), or
// numeric ids ({"id":{"uid":…,"gid":…}}, what --uid with --gid stores).
struct ProcessUser {
    QString text;
    std::optional<quint32> uid;
    std::optional<quint32> gid;

    friend bool operator==(const ProcessUser &, const ProcessUser &) = default;
};

// One resource limit as --ulimit takes it: "nofile", "1024", "4096" ("unlimited" for the maximum).
struct ProcessLimit {
    QString type;
    QString soft;
    QString hard;

    friend bool operator==(const ProcessLimit &, const ProcessLimit &) = default;
};

// A host socket published into the container (--publish-socket host:container).
struct PublishedSocket {
    QString hostPath;
    QString containerPath;

    friend bool operator==(const PublishedSocket &, const PublishedSocket &) = default;
};

struct ContainerSettings {
    QString image;
    QString name;
    QString cpus;   // "2"
    QString memory; // "2g", "512m", or bytes with a unit ("209715201b")
    // Tmpfs mounts, bind mounts by host path, volumes by name; in the stored order.
    QList<ContainerMount> mounts;
    QList<PublishedPort> ports;
    // "KEY=value", sorted by key: the tool keeps them in no order.
    QStringList environment;
    // The init process as a vector: the executable and its arguments, never joined.
    ContainerProcess process;
    QString workingDirectory;
    ProcessUser user;
    QList<quint32> supplementalGroups;
    bool terminal = false;
    QList<ProcessLimit> limits;
    QMap<QString, QString> labels;
    // None when the record does not say: the tool's default network.
    std::optional<QList<NetworkAttachment>> networks;
    // None when the container was made with --no-dns.
    std::optional<DnsSettings> dns = DnsSettings{};
    QString os;
    QString architecture;
    QString variant; // only stored when --platform was given
    bool readOnlyRoot = false;
    bool init = false;
    bool rosetta = false;
    bool ssh = false;
    bool virtualization = false;
    QString runtime; // empty or "container-runtime-linux": the default
    QStringList capAdd;
    QStringList capDrop;
    QString shmSize; // bytes with a unit ("67108864b")
    QList<PublishedSocket> sockets;
    // The whole stored lists, the runtime's defaults included; none when the record has none.
    std::optional<QStringList> maskedPaths;
    std::optional<QStringList> readOnlyPaths;
    // Not in the record: the tool keeps these in the container's folder (ContainerFolder).
    bool autoRemove = false; // --rm
    QString kernel;          // a kernel file other than the tool's default; empty: the default

    friend bool operator==(const ContainerSettings &, const ContainerSettings &) = default;
};

// The settings of one container record; a missing or mistyped member gives its default.
ContainerSettings containerSettings(const JSONObject &record);

// Whether a volume name is one the tool gave an anonymous volume (a bare lower-case UUID).
bool isAnonymousVolumeName(const QString &name);

} // namespace moorline
