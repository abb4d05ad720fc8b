// network list, create, delete, inspect and prune (macOS 26 and later).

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

// The options of `network create` that shape the record.
struct NetworkSettings {
    QString subnet; // a.b.c.d/n, or empty: one is allocated
    QString subnetV6;
    QJsonObject labels;
    QJsonObject options;
    QString mode = QStringLiteral("nat");
    QString plugin = QStringLiteral("container-network-vmnet");
};

// A new network record.
QJsonObject makeNetwork(StateStore &store, const QString &name, const NetworkSettings &settings)
{
    const QString &subnet = settings.subnet;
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
                              {u"labels"_s, settings.labels},
                              {u"mode"_s, settings.mode},
                              {u"name"_s, name},
                              {u"options"_s, settings.options},
                              {u"plugin"_s, settings.plugin}};
    if (!subnet.isEmpty())
        configuration.insert(u"ipv4Subnet"_s, subnet);
    if (!settings.subnetV6.isEmpty())
        configuration.insert(u"ipv6Subnet"_s, settings.subnetV6);
    const QString base = live.section(u'/', 0, 0).section(u'.', 0, 2);
    const QString v6 = !settings.subnetV6.isEmpty() ? settings.subnetV6
                       : name == u"default"_s       ? u"fd7a:5c2e:91b4:3f10::/64"_s
                                                    : ipv6Subnet(name);
    const QJsonObject status{
        {u"ipv4Gateway"_s, base + u".1"_s}, {u"ipv4Subnet"_s, live}, {u"ipv6Subnet"_s, v6}};
    QDir().mkpath(store.path(u"networks/"_s + name));
    return QJsonObject{{u"configuration"_s, configuration}, {u"status"_s, status}};
}

} // namespace

void ensureDefaultNetwork(StateStore &store)
{
    if (store.hasRecord(u"networks"_s, u"default"_s))
        return;
    NetworkSettings settings;
    settings.labels = QJsonObject{{u"com.apple.container.resource.role"_s, u"builtin"_s}};
    QJsonObject record = makeNetwork(store, u"default"_s, settings);
    QJsonObject status = record.value(u"status"_s).toObject();
    status.insert(u"ipv4Subnet"_s, u"192.168.64.0/24"_s);
    status.insert(u"ipv4Gateway"_s, u"192.168.64.1"_s);
    record.insert(u"status"_s, status);
    store.putRecord(u"networks"_s, u"default"_s, record);
}

void cmdNetworkList(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container network list"_s,
                                  u"container network list [--format <format>] [--quiet] [--debug]"_s,
                                  {formatFlag(), flag(u"quiet"_s, {u"-q"_s, u"--quiet"_s})}};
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

namespace {

// a.b.c.d/n as the network address and prefix ("192.168.100.0/24"), or a null string.
QString ipv4Network(const QString &text)
{
    static const QRegularExpression cidr(u"^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})/(\\d{1,2})$"_s);
    const auto m = cidr.match(text);
    if (!m.hasMatch() || m.captured(5).toInt() > 32)
        return {};
    quint32 address = 0;
    for (int i = 1; i <= 4; ++i) {
        if (m.captured(i).toInt() > 255)
            return {};
        address = (address << 8) | static_cast<quint32>(m.captured(i).toInt());
    }
    const int prefix = m.captured(5).toInt();
    address &= prefix == 0 ? 0u : ~0u << (32 - prefix);
    return u"%1.%2.%3.%4/%5"_s.arg(address >> 24)
        .arg((address >> 16) & 255)
        .arg((address >> 8) & 255)
        .arg(address & 255)
        .arg(prefix);
}

NetworkSettings networkSettings(const ParsedArgs &parsed, const CommandSpec &spec)
{
    NetworkSettings settings;
    if (parsed.has(u"subnet"_s)) {
        settings.subnet = ipv4Network(parsed.value(u"subnet"_s));
        if (settings.subnet.isNull())
            failSpecUsage(spec,
                          u"The value '%1' is invalid for '--subnet <subnet>': invalid CIDR block"_s.arg(
                              parsed.value(u"subnet"_s)));
    }
    if (parsed.has(u"subnet-v6"_s)) {
        static const QRegularExpression v6(u"^[0-9a-fA-F:]+/\\d{1,3}$"_s);
        if (!v6.match(parsed.value(u"subnet-v6"_s)).hasMatch())
            failSpecUsage(
                spec, u"The value '%1' is invalid for '--subnet-v6 <subnet-v6>': invalid CIDR block"_s.arg(
                          parsed.value(u"subnet-v6"_s)));
        settings.subnetV6 = parsed.value(u"subnet-v6"_s).toLower();
    }
    settings.labels = keyValueObject(parsed.values(u"label"_s));
    settings.options = keyValueObject(parsed.values(u"option"_s));
    if (parsed.has(u"internal"_s))
        settings.mode = u"hostOnly"_s;
    settings.plugin = parsed.value(u"plugin"_s, settings.plugin);
    return settings;
}

} // namespace

void cmdNetworkCreate(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container network create"_s,
                                  u"container network create [--internal] [--label <label> ...] [--option "
                                  u"<option> ...] [--plugin <plugin>] "
                                  u"[--subnet <subnet>] [--subnet-v6 <subnet-v6>] [--debug] <name>"_s,
                                  {flag(u"internal"_s, {u"--internal"_s}), option(u"label"_s, {u"--label"_s}),
                                   option(u"option"_s, {u"--option"_s}), option(u"plugin"_s, {u"--plugin"_s}),
                                   option(u"subnet"_s, {u"--subnet"_s}),
                                   option(u"subnet-v6"_s, {u"--subnet-v6"_s})},
                                  {{u"name"_s}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const NetworkSettings settings = networkSettings(parsed, spec);
    const QString name = parsed.positionals().first();
    static const QRegularExpression validName(u"^[a-z0-9](?:[a-z0-9._-]{0,61}[a-z0-9])?$"_s);
    if (!validName.match(name).hasMatch())
        fail(u"invalid network name '%1'"_s.arg(name));
    requireService(store, true);
    if (store.hasRecord(u"networks"_s, name))
        fail(u"network %1 already exists"_s.arg(name));
    store.putRecord(u"networks"_s, name, makeNetwork(store, name, settings));
    store.save();
    printLine(name);
}

void cmdNetworkDelete(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container network delete"_s,
                                  u"container network delete [--all] [--debug] [<network-names> ...]"_s,
                                  {flag(u"all"_s, {u"-a"_s, u"--all"_s})},
                                  {{u"network-names"_s, false, true}}};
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
    inspectNamedResources(store, args, u"network"_s, u"networks"_s, &networkResource, false);
}

void cmdNetworkPrune(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container network prune"_s, u"container network prune [--debug]"_s, {}};
    parseArgs(spec, args);
    requireService(store, true);
    QSet<QString> used;
    for (const ContainerRecord &record : containersInOrder(store)) {
        for (const QString &name : record.networkNames())
            used.insert(name);
    }
    QStringList pruned;
    for (const QString &name : store.section(u"networks"_s).keys()) {
        const QJsonObject labels = store.record(u"networks"_s, name)
                                       .value(u"configuration"_s)
                                       .toObject()
                                       .value(u"labels"_s)
                                       .toObject();
        if (labels.value(u"com.apple.container.resource.role"_s) == u"builtin"_s || used.contains(name))
            continue;
        removeNamedRecord(store, u"networks"_s, name);
        pruned.append(name);
    }
    store.save();
    writeLines(pruned);
}

} // namespace sim
