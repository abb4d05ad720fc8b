// network list, create, delete and inspect.

#include "ArgParser.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "Networks.h"
#include "Resources.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

QString ipv6Subnet(const QString &name)
{
    const QString hex = sha256Hex(name.toUtf8());
    return u"fd%1:%2:%3:%4::/64"_s.arg(hex.mid(0, 2), hex.mid(2, 4), hex.mid(6, 4), hex.mid(10, 4));
}

QList<QJsonObject> sortedNetworks(const StateStore &store)
{
    QList<QJsonObject> list;
    const QJsonObject networks = store.section(u"networks"_s);
    for (auto it = networks.begin(); it != networks.end(); ++it) // QJsonObject keys are sorted
        list.append(networkResource(it.value().toObject()));
    return list;
}

// A new network record; subnet may be empty (one is allocated).
QJsonObject makeNetwork(StateStore &store, const QString &name, const QString &subnet,
                        const QJsonObject &labels)
{
    QString live = subnet;
    if (live.isEmpty()) {
        QSet<QString> used;
        const QJsonObject networks = store.section(u"networks"_s);
        for (auto it = networks.begin(); it != networks.end(); ++it)
            used.insert(networkSubnet(it.value().toObject()));
        for (int third = 65; third < 255 && live.isEmpty(); ++third) {
            const QString candidate = u"192.168.%1.0/24"_s.arg(third);
            if (!used.contains(candidate))
                live = candidate;
        }
    }
    QJsonObject configuration{{u"creationDate"_s, isoDate(nowUtc())},
                              {u"labels"_s, labels},
                              {u"mode"_s, u"nat"_s},
                              {u"name"_s, name},
                              {u"options"_s, QJsonObject{}},
                              {u"plugin"_s, u"container-network-vmnet"_s}};
    if (!subnet.isEmpty())
        configuration.insert(u"ipv4Subnet"_s, subnet);
    const QString base = live.section(u'/', 0, 0).section(u'.', 0, 2);
    const QJsonObject status{
        {u"ipv4Gateway"_s, base + u".1"_s},
        {u"ipv4Subnet"_s, live},
        {u"ipv6Subnet"_s, name == u"default"_s ? u"fd7a:5c2e:91b4:3f10::/64"_s : ipv6Subnet(name)}};
    QDir().mkpath(store.path(u"networks/"_s + name));
    return QJsonObject{{u"configuration"_s, configuration}, {u"status"_s, status}};
}

} // namespace

void ensureDefaultNetwork(StateStore &store)
{
    if (store.hasRecord(u"networks"_s, u"default"_s))
        return;
    QJsonObject record = makeNetwork(store, u"default"_s, {},
                                     QJsonObject{{u"com.apple.container.resource.role"_s, u"builtin"_s}});
    QJsonObject status = record.value(u"status"_s).toObject();
    status.insert(u"ipv4Subnet"_s, u"192.168.64.0/24"_s);
    status.insert(u"ipv4Gateway"_s, u"192.168.64.1"_s);
    record.insert(u"status"_s, status);
    store.putRecord(u"networks"_s, u"default"_s, record);
}

void cmdNetworkList(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container network list"_s,
        u"container network list [--format <format>] [--quiet] [--debug]"_s,
        {option(u"format"_s, {u"--format"_s}), flag(u"quiet"_s, {u"-q"_s, u"--quiet"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    requireService(store, false);
    const QList<QJsonObject> networks = sortedNetworks(store);
    if (parsed.has(u"quiet"_s)) {
        QStringList names;
        for (const QJsonObject &n : networks)
            names.append(n.value(u"id"_s).toString());
        writeLines(names);
        return;
    }
    if (format == u"json"_s) {
        QList<QByteArray> elements;
        for (const QJsonObject &n : networks)
            elements.append(writeCompactJson(n));
        writeJsonList(elements);
        return;
    }
    QList<QStringList> table{{u"NETWORK"_s, u"SUBNET"_s}};
    for (const QJsonObject &n : networks)
        table.append(
            {n.value(u"id"_s).toString(), n.value(u"status"_s).toObject().value(u"ipv4Subnet"_s).toString()});
    writeOut(renderTable(table));
}

void cmdNetworkCreate(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container network create"_s,
        u"container network create [--label <label> ...] [--subnet <subnet>] [--debug] <name>"_s,
        {option(u"label"_s, {u"--label"_s}), option(u"subnet"_s, {u"--subnet"_s}),
         option(u"subnet-v6"_s, {u"--subnet-v6"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString name = singlePositional(parsed, spec, u"name"_s);
    static const QRegularExpression validName(u"^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$"_s);
    if (!validName.match(name).hasMatch())
        fail(u"invalid network name '%1'"_s.arg(name));
    const QString subnet = parsed.value(u"subnet"_s);
    static const QRegularExpression cidr(u"^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.0/24$"_s);
    if (!subnet.isEmpty() && !cidr.match(subnet).hasMatch())
        fail(u"invalid subnet %1 (the stand-in tool takes a.b.c.0/24 subnets)"_s.arg(subnet));
    const QJsonObject labels = keyValueObject(parsed.values(u"label"_s));
    requireService(store, true);
    if (store.hasRecord(u"networks"_s, name))
        fail(u"network %1 already exists"_s.arg(name));
    store.putRecord(u"networks"_s, name, makeNetwork(store, name, subnet, labels));
    store.save();
    printLine(name);
}

void cmdNetworkDelete(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container network delete"_s,
                                  u"container network delete [--all] [--debug] <network-names> ..."_s,
                                  {flag(u"all"_s, {u"-a"_s, u"--all"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requireNamesOrAll(parsed, spec, u"network-names"_s);
    requireService(store, true);
    Batch batch;
    batch.names = namesOrAll(parsed, [&] {
        QStringList names = store.section(u"networks"_s).keys();
        names.removeAll(u"default"_s);
        return names;
    });
    if (batch.names.contains(u"default"_s))
        fail(u"cannot delete a builtin network: default"_s);
    failIfMissing(batch.names, store.section(u"networks"_s),
                  u"failed to delete one or more networks: [%1]"_s);
    batch.act = [&](const QString &name) {
        for (const ContainerRecord &record : containersInOrder(store)) {
            if (record.isRunning() && record.networkNames().contains(name))
                return BatchStep::failed(quoted(name));
        }
        return removeNamedRecord(store, u"networks"_s, name);
    };
    batch.failWithNames(u"delete failed for one or more networks: [%1]"_s);
    runBatch(store, batch);
}

void cmdNetworkInspect(StateStore &store, const QStringList &args)
{
    inspectNamedResources(store, args, u"network"_s, u"networks"_s, &networkResource);
}

} // namespace sim
