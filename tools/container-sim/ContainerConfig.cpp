// The configuration of a new container from the options of `run` and `create`.

#include "ContainerConfig.h"

#include "Cli.h"
#include "CommandSupport.h"
#include "StateView.h"
#include "Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace sim {

CommandSpec runSpec(const QString &verb)
{
    const QStringList valued{u"name"_s,        u"cpus"_s,          u"memory"_s,
                             u"publish"_s,     u"volume"_s,        u"mount"_s,
                             u"env"_s,         u"env-file"_s,      u"entrypoint"_s,
                             u"dns"_s,         u"dns-domain"_s,    u"dns-search"_s,
                             u"dns-option"_s,  u"workdir"_s,       u"network"_s,
                             u"label"_s,       u"user"_s,          u"uid"_s,
                             u"gid"_s,         u"platform"_s,      u"arch"_s,
                             u"os"_s,          u"cap-add"_s,       u"cap-drop"_s,
                             u"cidfile"_s,     u"tmpfs"_s,         u"shm-size"_s,
                             u"kernel"_s,      u"kernel-arg"_s,    u"init-image"_s,
                             u"runtime"_s,     u"ulimit"_s,        u"publish-socket"_s,
                             u"scheme"_s,      u"progress"_s,      u"max-concurrent-downloads"_s,
                             u"masked-path"_s, u"read-only-path"_s};
    QList<OptionSpec> options;
    const auto add = [&](const QString &key, QStringList extra, bool value) {
        extra.prepend(u"--"_s + key);
        options.append(value ? option(key, extra) : flag(key, extra));
    };
    for (const QString &key : valued)
        add(key, {}, true);
    // Short spellings and aliases.
    const QList<QPair<QString, QString>> aliases{
        {u"cpus"_s, u"-c"_s}, {u"memory"_s, u"-m"_s},  {u"publish"_s, u"-p"_s},    {u"volume"_s, u"-v"_s},
        {u"env"_s, u"-e"_s},  {u"workdir"_s, u"-w"_s}, {u"workdir"_s, u"--cwd"_s}, {u"label"_s, u"-l"_s},
        {u"user"_s, u"-u"_s}, {u"arch"_s, u"-a"_s},    {u"kernel"_s, u"-k"_s}};
    for (const auto &[key, spelling] : aliases) {
        for (OptionSpec &o : options) {
            if (o.key == key)
                o.names.append(spelling);
        }
    }
    for (const QString &key : {u"detach"_s, u"rm"_s, u"interactive"_s, u"tty"_s, u"no-dns"_s, u"init"_s,
                               u"read-only"_s, u"rosetta"_s, u"ssh"_s, u"virtualization"_s})
        add(key, {}, false);
    for (OptionSpec &o : options) {
        if (o.key == u"detach"_s)
            o.names.append(u"-d"_s);
        if (o.key == u"rm"_s)
            o.names.append(u"--remove"_s);
        if (o.key == u"interactive"_s)
            o.names.append(u"-i"_s);
        if (o.key == u"tty"_s)
            o.names.append(u"-t"_s);
    }
    return CommandSpec{u"container "_s + verb,
                       u"container "_s + verb + u" [<options>] <image> [<arguments> ...]"_s, options, 1};
}

namespace {

qint64 parseMemory(const QString &text, bool *ok)
{
    static const QRegularExpression pattern(u"^(\\d+)([bBkKmMgGtT]?)[iI]?[bB]?$"_s);
    const auto match = pattern.match(text.trimmed());
    *ok = match.hasMatch();
    if (!*ok)
        return 0;
    const qint64 number = match.captured(1).toLongLong();
    const QString unit = match.captured(2).toLower();
    if (unit == u"b"_s)
        return number;
    if (unit == u"k"_s)
        return number * 1024;
    if (unit == u"g"_s)
        return number * 1024 * 1024 * 1024;
    if (unit == u"t"_s)
        return number * 1024 * 1024 * 1024 * 1024;
    return number * 1024 * 1024; // MiB is the default unit
}

QJsonArray parsePorts(const QStringList &specs)
{
    static const QRegularExpression pattern(
        u"^(?:(\\d{1,3}(?:\\.\\d{1,3}){3}):)?(\\d+)(?:-(\\d+))?:(\\d+)(?:-(\\d+))?(?:/(tcp|udp))?$"_s);
    QJsonArray ports;
    if (specs.size() > 64)
        fail(u"too many publish specs: %1 (at most 64)"_s.arg(specs.size()));
    for (const QString &spec : specs) {
        const auto m = pattern.match(spec.trimmed());
        if (!m.hasMatch())
            fail(u"invalid publish value: %1"_s.arg(spec));
        const int host = m.captured(2).toInt();
        const int hostEnd = m.captured(3).isEmpty() ? host : m.captured(3).toInt();
        const int container = m.captured(4).toInt();
        const int containerEnd = m.captured(5).isEmpty() ? container : m.captured(5).toInt();
        if (host < 1 || host > 65535 || container < 1 || container > 65535 || hostEnd < host ||
            hostEnd - host != containerEnd - container)
            fail(u"invalid publish value: %1"_s.arg(spec));
        ports.append(QJsonObject{{u"containerPort"_s, container},
                                 {u"count"_s, hostEnd - host + 1},
                                 {u"hostAddress"_s, m.captured(1).isEmpty() ? u"0.0.0.0"_s : m.captured(1)},
                                 {u"hostPort"_s, host},
                                 {u"proto"_s, m.captured(6).isEmpty() ? u"tcp"_s : m.captured(6)}});
    }
    return ports;
}

QJsonObject volumeType(const QString &name)
{
    return QJsonObject{{u"volume"_s, QJsonObject{{u"cache"_s, QJsonObject{{u"on"_s, QJsonObject{}}}},
                                                 {u"format"_s, u"ext4"_s},
                                                 {u"name"_s, name},
                                                 {u"sync"_s, QJsonObject{{u"fsync"_s, QJsonObject{}}}}}}};
}

QString absoluteHostPath(const QString &path)
{
    QString p = path;
    if (p.startsWith(u'~'))
        p = QDir::homePath() + p.mid(1);
    return QDir::cleanPath(QDir::current().absoluteFilePath(p));
}

struct MountBuilder {
    StateStore &store;
    QJsonArray mounts;
    QStringList autoCreated;

    void bind(const QString &source, const QString &destination, const QJsonArray &options)
    {
        const QString host = absoluteHostPath(source);
        if (!QFileInfo::exists(host))
            fail(u"mount source path '%1' does not exist"_s.arg(host));
        mounts.append(QJsonObject{{u"destination"_s, destination},
                                  {u"options"_s, options},
                                  {u"source"_s, host},
                                  {u"type"_s, QJsonObject{{u"virtiofs"_s, QJsonObject{}}}}});
    }

    void volume(const QString &name, const QString &destination, const QJsonArray &options, bool anonymous)
    {
        if (!store.hasRecord(u"volumes"_s, name)) {
            QJsonObject labels;
            if (anonymous)
                labels.insert(u"com.apple.container.resource.anonymous"_s, u""_s);
            store.putRecord(u"volumes"_s, name, makeVolume(store, name, labels, {}, defaultVolumeSize));
            if (!anonymous)
                autoCreated.append(name);
        }
        mounts.append(QJsonObject{{u"destination"_s, destination},
                                  {u"options"_s, options},
                                  {u"source"_s, volumeImagePath(store, name)},
                                  {u"type"_s, volumeType(name)}});
    }

    void tmpfs(const QString &destination, const QJsonArray &options)
    {
        mounts.append(QJsonObject{{u"destination"_s, destination},
                                  {u"options"_s, options},
                                  {u"source"_s, u"tmpfs"_s},
                                  {u"type"_s, QJsonObject{{u"tmpfs"_s, QJsonObject{}}}}});
    }

    // -v src:dst[:opts] | -v /dst
    void volumeSpec(const QString &spec)
    {
        const QStringList parts = spec.split(u':');
        if (parts.size() == 1 && spec.startsWith(u'/')) {
            volume(randomUuid(), spec, {}, true);
            return;
        }
        if (parts.size() < 2 || parts.size() > 3 || parts[0].isEmpty() || !parts[1].startsWith(u'/'))
            fail(u"invalid volume format %1"_s.arg(spec));
        QJsonArray options;
        if (parts.size() == 3) {
            for (const QString &o : parts[2].split(u',', Qt::SkipEmptyParts))
                options.append(o);
        }
        const QString &source = parts[0];
        if (source.contains(u'/') || source.startsWith(u'.') || source.startsWith(u'~'))
            bind(source, parts[1], options);
        else
            volume(source, parts[1], options, false);
    }

    // --mount type=…,source=…,target=…[,readonly]
    void mountSpec(const QString &spec)
    {
        QString type = u"virtiofs"_s, source, target;
        QJsonArray options;
        for (const QString &field : spec.split(u',', Qt::SkipEmptyParts)) {
            const QString key = field.section(u'=', 0, 0);
            const QString value = field.section(u'=', 1);
            if (key == u"type"_s)
                type = value;
            else if (key == u"source"_s || key == u"src"_s)
                source = value;
            else if (key == u"target"_s || key == u"destination"_s || key == u"dst"_s)
                target = value;
            else if (key == u"readonly"_s || key == u"ro"_s)
                options.append(u"ro"_s);
            else
                options.append(field);
        }
        if (target.isEmpty())
            fail(u"invalid mount format %1: missing target"_s.arg(spec));
        if (type == u"bind"_s || type == u"virtiofs"_s) {
            if (!QFileInfo(absoluteHostPath(source)).isDir() && type == u"bind"_s)
                fail(u"path '%1' is not a directory"_s.arg(absoluteHostPath(source)));
            bind(source, target, options);
        } else if (type == u"volume"_s) {
            volume(source.isEmpty() ? randomUuid() : source, target, options, source.isEmpty());
        } else if (type == u"tmpfs"_s) {
            tmpfs(target, options);
        } else {
            fail(u"unsupported mount type %1"_s.arg(type));
        }
    }
};

QJsonArray capabilities(const QStringList &names)
{
    QJsonArray caps;
    for (const QString &name : names) {
        const QString upper = name.toUpper();
        caps.append(upper == u"ALL"_s || upper.startsWith(u"CAP_"_s) ? upper : u"CAP_"_s + upper);
    }
    return caps;
}

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// --name (checked like the tool) or a new UUID; fails when a container has it already.
QString newContainerId(const StateStore &store, const ParsedArgs &parsed)
{
    const QString name = parsed.value(u"name"_s);
    static const QRegularExpression validName(u"^[a-zA-Z0-9][a-zA-Z0-9_.-]+$"_s);
    if (parsed.has(u"name"_s) && (!validName.match(name).hasMatch() || name.size() > 63))
        fail(u"container ID %1 is not a valid container ID"_s.arg(name));
    const QString id = parsed.has(u"name"_s) ? name : randomUuid();
    if (!findContainer(store, id).isNull())
        fail(u"container with id %1 already exists"_s.arg(id));
    return id;
}

// --cpus and --memory (whole MiB; 4 CPUs and 1 GiB by default).
QJsonObject resources(const ParsedArgs &parsed)
{
    int cpus = 4;
    if (parsed.has(u"cpus"_s)) {
        bool ok = false;
        cpus = parsed.value(u"cpus"_s).trimmed().toInt(&ok);
        if (!ok || cpus < 1)
            failUsage(u"The value '%1' is invalid for '--cpus <cpus>'"_s.arg(parsed.value(u"cpus"_s)),
                      runSpec(u"run"_s).usage, u"container run"_s);
    }
    qint64 memory = 1024LL * 1024 * 1024;
    if (parsed.has(u"memory"_s)) {
        bool ok = false;
        memory = parseMemory(parsed.value(u"memory"_s), &ok);
        if (!ok)
            fail(u"invalid memory value %1"_s.arg(parsed.value(u"memory"_s)));
        if (memory < 200LL * 1024 * 1024)
            fail(u"minimum memory amount allowed is 200 MiB (got %1 bytes)"_s.arg(memory));
        memory = memory / (1024 * 1024) * 1024 * 1024;
    }
    return QJsonObject{{u"cpuOverhead"_s, 1}, {u"cpus"_s, cpus}, {u"memoryInBytes"_s, double(memory)}};
}

// The process's executable and arguments: --entrypoint and the command, else the image's
// entrypoint and (unless one is given) its command.
QStringList commandLine(const ParsedArgs &parsed, const QJsonObject &imageConfig)
{
    QStringList command = parsed.passthrough();
    if (parsed.has(u"entrypoint"_s))
        return QStringList{parsed.value(u"entrypoint"_s)} + command;
    const QStringList entrypoint = imageConfig.value(u"Entrypoint"_s).toVariant().toStringList();
    if (command.isEmpty())
        command = imageConfig.value(u"Cmd"_s).toVariant().toStringList();
    const QStringList full = entrypoint + command;
    if (full.isEmpty())
        fail(u"command/entrypoint not specified for container process"_s);
    return full;
}

// Environment: image, then --env-file, then -e; later values win, sorted by name.
QStringList environment(const ParsedArgs &parsed, const QJsonObject &imageConfig)
{
    QMap<QString, QString> env;
    for (const QJsonValue &e : imageConfig.value(u"Env"_s).toArray())
        env.insert(e.toString().section(u'=', 0, 0), e.toString().section(u'=', 1));
    for (const QString &file : parsed.values(u"env-file"_s)) {
        QFile f(absoluteHostPath(file));
        if (!f.open(QIODevice::ReadOnly))
            fail(u"failed to read env file %1"_s.arg(file));
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (!line.isEmpty() && !line.startsWith(u'#'))
                env.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        }
    }
    for (const QString &e : parsed.values(u"env"_s)) {
        if (e.contains(u'='))
            env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
        else if (qEnvironmentVariableIsSet(e.toLocal8Bit().constData()))
            env.insert(e, qEnvironmentVariable(e.toLocal8Bit().constData()));
    }
    QStringList list;
    for (auto it = env.begin(); it != env.end(); ++it)
        list.append(it.key() + u'=' + it.value());
    return list;
}

// --user, --uid/--gid or the image's user as typed; root by id when none is given.
QJsonObject processUser(const ParsedArgs &parsed, const QJsonObject &imageConfig)
{
    QString userText = parsed.value(u"user"_s, imageConfig.value(u"User"_s).toString());
    if (parsed.has(u"uid"_s))
        userText =
            parsed.value(u"uid"_s) + (parsed.has(u"gid"_s) ? u":"_s + parsed.value(u"gid"_s) : QString());
    if (userText.isEmpty())
        return QJsonObject{{u"id"_s, QJsonObject{{u"gid"_s, 0}, {u"uid"_s, 0}}}};
    return QJsonObject{{u"raw"_s, QJsonObject{{u"userString"_s, userText}}}};
}

QJsonObject initProcess(const ParsedArgs &parsed, const QJsonObject &imageConfig)
{
    const QStringList command = commandLine(parsed, imageConfig);
    const QStringList env = environment(parsed, imageConfig);
    const QString imageWorkdir = imageConfig.value(u"WorkingDir"_s).toString(u"/"_s);
    return QJsonObject{
        {u"arguments"_s, toArray(command.mid(1))},
        {u"environment"_s, toArray(env)},
        {u"executable"_s, command.first()},
        {u"rlimits"_s, QJsonArray{}},
        {u"supplementalGroups"_s, QJsonArray{}},
        {u"terminal"_s, parsed.has(u"tty"_s)},
        {u"user"_s, processUser(parsed, imageConfig)},
        {u"workingDirectory"_s, parsed.value(u"workdir"_s, imageWorkdir.isEmpty() ? u"/"_s : imageWorkdir)}};
}

// The tool lists --tmpfs mounts first, then -v, then --mount. Volumes that do not exist yet are
// created; the named ones among them are added to autoCreated.
QJsonArray mounts(StateStore &store, const ParsedArgs &parsed, QStringList *autoCreated)
{
    MountBuilder mounts{store, {}, {}};
    for (const QString &path : parsed.values(u"tmpfs"_s))
        mounts.tmpfs(path, {});
    for (const QString &spec : parsed.values(u"volume"_s))
        mounts.volumeSpec(spec);
    for (const QString &spec : parsed.values(u"mount"_s))
        mounts.mountSpec(spec);
    *autoCreated = mounts.autoCreated;
    return mounts.mounts;
}

// --network name[,mac=…][,mtu=…] (default: the "default" network; "none" attaches none).
QJsonArray networks(const StateStore &store, const ParsedArgs &parsed, const QString &id)
{
    QJsonArray networks;
    QStringList specs = parsed.values(u"network"_s);
    if (specs.isEmpty())
        specs.append(u"default"_s);
    for (const QString &spec : specs) {
        const QString network = spec.section(u',', 0, 0);
        if (network == u"none"_s)
            continue;
        if (!store.hasRecord(u"networks"_s, network))
            fail(u"network %1 not found"_s.arg(network));
        QJsonObject options{{u"hostname"_s, id}, {u"mtu"_s, 1280}};
        for (const QString &field : spec.split(u',').mid(1)) {
            if (field.startsWith(u"mac="_s))
                options.insert(u"macAddress"_s, field.mid(4));
            else if (field.startsWith(u"mtu="_s))
                options.insert(u"mtu"_s, field.mid(4).toInt());
        }
        networks.append(QJsonObject{{u"network"_s, network}, {u"options"_s, options}});
    }
    return networks;
}

// --platform os/arch[/variant] (arm64 gets v8), else --arch on linux.
QJsonObject platform(const ParsedArgs &parsed)
{
    if (!parsed.has(u"platform"_s))
        return QJsonObject{{u"architecture"_s, parsed.value(u"arch"_s, u"arm64"_s)}, {u"os"_s, u"linux"_s}};
    const QStringList parts = parsed.value(u"platform"_s).split(u'/');
    QJsonObject platform{{u"os"_s, parts.value(0)}, {u"architecture"_s, parts.value(1)}};
    const QString variant =
        parts.size() > 2 ? parts[2] : (parts.value(1) == u"arm64"_s ? u"v8"_s : QString());
    if (!variant.isEmpty())
        platform.insert(u"variant"_s, variant);
    return platform;
}

// The keys present only when an option (or the image) gives them.
void addOptionalSettings(QJsonObject &configuration, const ParsedArgs &parsed, const QJsonObject &imageConfig)
{
    if (!parsed.has(u"no-dns"_s)) {
        QJsonObject dns{{u"nameservers"_s, toArray(parsed.values(u"dns"_s))},
                        {u"options"_s, toArray(parsed.values(u"dns-option"_s))},
                        {u"searchDomains"_s, toArray(parsed.values(u"dns-search"_s))}};
        if (parsed.has(u"dns-domain"_s))
            dns.insert(u"domain"_s, parsed.value(u"dns-domain"_s));
        configuration.insert(u"dns"_s, dns);
    }
    if (imageConfig.contains(u"StopSignal"_s))
        configuration.insert(u"stopSignal"_s, imageConfig.value(u"StopSignal"_s));
    if (parsed.has(u"shm-size"_s)) {
        bool ok = false;
        configuration.insert(u"shmSize"_s, double(parseMemory(parsed.value(u"shm-size"_s), &ok)));
    }
    if (parsed.has(u"masked-path"_s))
        configuration.insert(u"maskedPaths"_s, toArray(parsed.values(u"masked-path"_s)));
    if (parsed.has(u"read-only-path"_s))
        configuration.insert(u"readonlyPaths"_s, toArray(parsed.values(u"read-only-path"_s)));
}

} // namespace

QJsonObject buildContainer(StateStore &store, const ParsedArgs &parsed, const QJsonObject &image,
                           const QString &reference, QStringList *autoCreatedVolumes)
{
    // The order of the steps is the order in which the tool reports bad options.
    const QString id = newContainerId(store, parsed);
    const QJsonObject containerResources = resources(parsed);
    const QJsonObject imageConfig = image.value(u"config"_s).toObject();
    const QJsonObject process = initProcess(parsed, imageConfig);
    const QJsonArray containerMounts = mounts(store, parsed, autoCreatedVolumes);
    const QJsonArray containerNetworks = networks(store, parsed, id);
    const QJsonObject descriptor{{u"digest"_s, image.value(u"digest"_s)},
                                 {u"mediaType"_s, u"application/vnd.oci.image.index.v1+json"_s},
                                 {u"size"_s, image.value(u"indexSize"_s)}};
    QJsonObject configuration{
        {u"capAdd"_s, capabilities(parsed.values(u"cap-add"_s))},
        {u"capDrop"_s, capabilities(parsed.values(u"cap-drop"_s))},
        {u"creationDate"_s, isoDate(nowUtc())},
        {u"id"_s, id},
        {u"image"_s, QJsonObject{{u"descriptor"_s, descriptor}, {u"reference"_s, reference}}},
        {u"initProcess"_s, process},
        {u"labels"_s, keyValueObject(parsed.values(u"label"_s))},
        {u"mounts"_s, containerMounts},
        {u"networks"_s, containerNetworks},
        {u"platform"_s, platform(parsed)},
        {u"publishedPorts"_s, parsePorts(parsed.values(u"publish"_s))},
        {u"publishedSockets"_s, QJsonArray{}},
        {u"readOnly"_s, parsed.has(u"read-only"_s)},
        {u"resources"_s, containerResources},
        {u"rosetta"_s, parsed.has(u"rosetta"_s)},
        {u"runtimeHandler"_s, parsed.value(u"runtime"_s, u"container-runtime-linux"_s)},
        {u"ssh"_s, parsed.has(u"ssh"_s)},
        {u"sysctls"_s, QJsonObject{}},
        {u"useInit"_s, parsed.has(u"init"_s)},
        {u"virtualization"_s, parsed.has(u"virtualization"_s)}};
    addOptionalSettings(configuration, parsed, imageConfig);
    return QJsonObject{{u"configuration"_s, configuration},
                       {u"state"_s, u"stopped"_s},
                       {u"autoRemove"_s, parsed.has(u"rm"_s)},
                       {u"seq"_s, store.nextCounter(u"containers"_s)}};
}

} // namespace sim
