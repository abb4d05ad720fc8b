#include "RunValues.h"

#include "Cli.h"

#include <QRegularExpression>

#include <arpa/inet.h>

using namespace Qt::StringLiterals;

namespace sim {

QJsonObject containerResources(const ParsedArgs &parsed)
{
    const qint64 cpus = parsed.integer(u"cpus"_s, 4);
    if (cpus < 1)
        fail(u"invalid number of CPUs: %1"_s.arg(cpus));
    qint64 memory = 1024LL * 1024 * 1024;
    if (parsed.has(u"memory"_s)) {
        const double mib = parseSizeText(parsed.value(u"memory"_s)) / (1024.0 * 1024.0);
        if (!(mib < 8.0e12))
            fail(u"memory '%1' is out of range"_s.arg(parsed.value(u"memory"_s)));
        memory = static_cast<qint64>(mib) * 1024 * 1024; // whole MiB, as the tool truncates
        if (memory < 200LL * 1024 * 1024)
            fail(u"minimum memory amount allowed is 200 MiB (got %1 bytes)"_s.arg(memory));
    }
    return QJsonObject{
        {u"cpuOverhead"_s, 1}, {u"cpus"_s, double(cpus)}, {u"memoryInBytes"_s, double(memory)}};
}

namespace {

// One port or a range "a-b" of UInt16 ports; false when the text is neither.
bool readPortRange(const QString &text, int *first, int *last)
{
    const QStringList parts = text.split(u'-', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return false;
    bool ok1 = false;
    bool ok2 = true;
    *first = parts[0].toInt(&ok1);
    *last = parts.size() == 2 ? parts[1].toInt(&ok2) : *first;
    return ok1 && ok2 && *first >= 0 && *last >= 0 && *first <= 65535 && *last <= 65535;
}

// The address in its canonical text (RFC 5952 for IPv6), or a null string when text is not an
// address of that family.
QString canonicalAddress(int family, const QString &text)
{
    unsigned char bytes[16];
    char buffer[INET6_ADDRSTRLEN] = {};
    const QByteArray latin = text.toLatin1();
    if (::inet_pton(family, latin.constData(), bytes) != 1 ||
        !::inet_ntop(family, bytes, buffer, sizeof buffer))
        return {};
    return QString::fromLatin1(buffer);
}

QJsonObject publishedPort(const QString &text)
{
    static const QRegularExpression pattern(
        uR"(^(?:(?:\[([^\]]*)\]|([^:].*)):)?([^:].*):([^:/]*)(?:/(.*))?$)"_s);
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        fail(u"invalid publish value: %1"_s.arg(text));
    const QString proto = m.captured(5).isNull() ? u"tcp"_s : m.captured(5).toLower();
    if (proto != u"tcp"_s && proto != u"udp"_s)
        fail(u"invalid publish protocol: %1"_s.arg(proto));
    QString address = u"0.0.0.0"_s;
    if (!m.captured(1).isEmpty()) {
        address = canonicalAddress(AF_INET6, m.captured(1));
        if (address.isNull())
            fail(u"invalid publish IPv6 address: %1"_s.arg(text));
    } else if (!m.captured(2).isEmpty()) {
        address = canonicalAddress(AF_INET, m.captured(2));
        if (address.isNull())
            fail(u"invalid publish IPv4 address: %1"_s.arg(text));
    }
    int host = 0, hostEnd = 0, container = 0, containerEnd = 0;
    if (!readPortRange(m.captured(3), &host, &hostEnd))
        fail(u"invalid publish host port: %1"_s.arg(m.captured(3)));
    if (!readPortRange(m.captured(4), &container, &containerEnd))
        fail(u"invalid publish container port: %1"_s.arg(m.captured(4)));
    if (host <= 1 || host > hostEnd)
        fail(u"invalid publish host port range: %1"_s.arg(m.captured(3)));
    if (container <= 1 || container > containerEnd)
        fail(u"invalid publish container port range: %1"_s.arg(m.captured(4)));
    if (hostEnd - host != containerEnd - container)
        fail(u"publish host and container port counts are not equal: %1:%2"_s.arg(m.captured(3),
                                                                                  m.captured(4)));
    return QJsonObject{{u"containerPort"_s, container},
                       {u"count"_s, hostEnd - host + 1},
                       {u"hostAddress"_s, address},
                       {u"hostPort"_s, host},
                       {u"proto"_s, proto}};
}

} // namespace

QJsonArray publishedPorts(const QStringList &specs)
{
    if (specs.size() > 64)
        fail(u"too many publish specs: %1 (at most 64)"_s.arg(specs.size()));
    QJsonArray ports;
    for (const QString &spec : specs) {
        const QJsonObject port = publishedPort(spec);
        const int first = port.value(u"hostPort"_s).toInt();
        const int last = first + port.value(u"count"_s).toInt() - 1;
        for (const QJsonValue &v : std::as_const(ports)) {
            const QJsonObject other = v.toObject();
            const int otherFirst = other.value(u"hostPort"_s).toInt();
            const int otherLast = otherFirst + other.value(u"count"_s).toInt() - 1;
            if (other.value(u"proto"_s) == port.value(u"proto"_s) && first <= otherLast && otherFirst <= last)
                fail(u"overlapping host ports in publish specs: %1"_s.arg(spec));
        }
        ports.append(port);
    }
    return ports;
}

QJsonObject containerLabels(const QStringList &labels)
{
    QJsonObject object;
    for (const QString &label : labels) {
        if (label.isEmpty())
            fail(u"label cannot be an empty string"_s);
        const QStringList parts = label.split(u'=', Qt::SkipEmptyParts);
        if (parts.size() > 2)
            fail(u"invalid label format %1"_s.arg(label));
        object.insert(parts.value(0), parts.value(1));
    }
    return object;
}

QJsonArray capabilities(const QStringList &names)
{
    // The capabilities the runtime knows, without their CAP_ prefix.
    static const QStringList known{u"CHOWN"_s,
                                   u"DAC_OVERRIDE"_s,
                                   u"DAC_READ_SEARCH"_s,
                                   u"FOWNER"_s,
                                   u"FSETID"_s,
                                   u"KILL"_s,
                                   u"SETGID"_s,
                                   u"SETUID"_s,
                                   u"SETPCAP"_s,
                                   u"LINUX_IMMUTABLE"_s,
                                   u"NET_BIND_SERVICE"_s,
                                   u"NET_BROADCAST"_s,
                                   u"NET_ADMIN"_s,
                                   u"NET_RAW"_s,
                                   u"IPC_LOCK"_s,
                                   u"IPC_OWNER"_s,
                                   u"SYS_MODULE"_s,
                                   u"SYS_RAWIO"_s,
                                   u"SYS_CHROOT"_s,
                                   u"SYS_PTRACE"_s,
                                   u"SYS_PACCT"_s,
                                   u"SYS_ADMIN"_s,
                                   u"SYS_BOOT"_s,
                                   u"SYS_NICE"_s,
                                   u"SYS_RESOURCE"_s,
                                   u"SYS_TIME"_s,
                                   u"SYS_TTY_CONFIG"_s,
                                   u"MKNOD"_s,
                                   u"LEASE"_s,
                                   u"AUDIT_WRITE"_s,
                                   u"AUDIT_CONTROL"_s,
                                   u"SETFCAP"_s,
                                   u"MAC_OVERRIDE"_s,
                                   u"MAC_ADMIN"_s,
                                   u"SYSLOG"_s,
                                   u"WAKE_ALARM"_s,
                                   u"BLOCK_SUSPEND"_s,
                                   u"AUDIT_READ"_s,
                                   u"PERFMON"_s,
                                   u"BPF"_s,
                                   u"CHECKPOINT_RESTORE"_s};
    QJsonArray caps;
    for (const QString &name : names) {
        const QString upper = name.toUpper();
        if (upper == u"ALL"_s) {
            caps.append(upper);
            continue;
        }
        const QString bare = upper.startsWith(u"CAP_"_s) ? upper.mid(4) : upper;
        if (!known.contains(bare))
            fail(u"invalid CapabilityName '%1'"_s.arg(upper));
        caps.append(u"CAP_"_s + bare);
    }
    return caps;
}

namespace {

double rlimitValue(const QString &text, const QString &type)
{
    const QString value = text.trimmed().toLower();
    if (value == u"unlimited"_s || value == u"-1"_s)
        return 18446744073709551616.0; // written as 2^64 - 1
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok);
    if (!ok || value.startsWith(u'+'))
        fail(u"invalid ulimit value '%1' for '%2': must be a non-negative integer or 'unlimited'"_s.arg(
            text, type));
    return static_cast<double>(number);
}

} // namespace

QJsonArray rlimits(const QStringList &specs)
{
    static const QStringList types{u"core"_s,    u"cpu"_s,      u"data"_s,   u"fsize"_s,      u"locks"_s,
                                   u"memlock"_s, u"msgqueue"_s, u"nice"_s,   u"nofile"_s,     u"nproc"_s,
                                   u"rss"_s,     u"rtprio"_s,   u"rttime"_s, u"sigpending"_s, u"stack"_s};
    QJsonArray limits;
    QStringList seen;
    for (const QString &spec : specs) {
        const qsizetype eq = spec.indexOf(u'=');
        if (eq <= 0)
            fail(u"invalid ulimit format '%1': expected <type>=<soft>[:<hard>]"_s.arg(spec));
        const QString type = spec.left(eq).toLower();
        if (!types.contains(type))
            fail(u"unsupported ulimit type '%1': valid types are %2"_s.arg(type, types.join(u", "_s)));
        if (seen.contains(type))
            fail(u"duplicate ulimit type: %1"_s.arg(spec.left(eq)));
        seen.append(type);
        const QStringList values = spec.mid(eq + 1).split(u':');
        const double soft = rlimitValue(values.value(0), type);
        const double hard = values.size() > 1 ? rlimitValue(values.value(1), type) : soft;
        if (soft > hard)
            fail(u"ulimit '%1' soft limit (%2) cannot exceed hard limit (%3)"_s.arg(type, values.value(0),
                                                                                    values.value(1)));
        limits.append(
            QJsonObject{{u"hard"_s, hard}, {u"limit"_s, u"RLIMIT_"_s + type.toUpper()}, {u"soft"_s, soft}});
    }
    return limits;
}

QJsonArray containerNetworks(const StateStore &store, const ParsedArgs &parsed, const QString &id)
{
    QJsonArray networks;
    QStringList specs = parsed.values(u"network"_s);
    if (specs.isEmpty())
        specs.append(u"default"_s);
    if (specs.contains(u"none"_s) && specs.size() > 1)
        fail(u"network 'none' cannot be combined with other networks"_s);
    for (const QString &spec : specs) {
        const QString network = spec.section(u',', 0, 0);
        if (network.isEmpty())
            fail(u"network name cannot be empty"_s);
        if (network == u"none"_s)
            continue;
        if (network != u"default"_s && !hasNetworkCommands())
            fail(u"non-default network configuration requires macOS 26 or newer"_s);
        if (!store.hasRecord(u"networks"_s, network))
            fail(u"network %1 not found"_s.arg(network));
        QJsonObject options{{u"hostname"_s, id}, {u"mtu"_s, 1280}};
        for (const QString &field : spec.split(u',').mid(1)) {
            const QString key = field.section(u'=', 0, 0);
            const QString value = field.section(u'=', 1);
            if (!field.contains(u'='))
                fail(u"invalid property format '%1' in network option '%2'"_s.arg(field, spec));
            if (key == u"mac"_s) {
                options.insert(u"macAddress"_s, value.toLower().replace(u'-', u':'));
            } else if (key == u"mtu"_s) {
                if (value.toInt() < 1280 || value.toInt() > 65535)
                    fail(u"invalid mtu value '%1': must be between 1280 and 65535"_s.arg(value));
                options.insert(u"mtu"_s, value.toInt());
            } else {
                fail(u"unknown network property '%1'. Available properties: mac, mtu"_s.arg(key));
            }
        }
        networks.append(QJsonObject{{u"network"_s, network}, {u"options"_s, options}});
    }
    return networks;
}

QJsonObject containerPlatform(const ParsedArgs &parsed)
{
    if (!parsed.has(u"platform"_s))
        return QJsonObject{{u"architecture"_s, parsed.value(u"arch"_s, u"arm64"_s)},
                           {u"os"_s, parsed.value(u"os"_s, u"linux"_s)}};
    const QStringList parts = parsed.value(u"platform"_s).split(u'/');
    if (parts.size() < 2 || parts.size() > 3 || parts.contains(QString()))
        fail(u"invalid platform %1"_s.arg(parsed.value(u"platform"_s)));
    QJsonObject platform{{u"os"_s, parts.value(0)}, {u"architecture"_s, parts.value(1)}};
    const QString variant =
        parts.size() > 2 ? parts[2] : (parts.value(1) == u"arm64"_s ? u"v8"_s : QString());
    if (!variant.isEmpty())
        platform.insert(u"variant"_s, variant);
    return platform;
}

} // namespace sim
