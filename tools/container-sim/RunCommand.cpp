// run and create: option parsing, the container configuration, and the first start.

#include "ArgParser.h"
#include "Catalog.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "ImageStore.h"
#include "Resources.h"
#include "Runtime.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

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

QJsonObject newVolume(StateStore &store, const QString &name, bool anonymous)
{
    QJsonObject labels;
    if (anonymous)
        labels.insert(u"com.apple.container.resource.anonymous"_s, u""_s);
    const QString source = store.path(u"volumes/"_s + name + u"/volume.img"_s);
    QDir().mkpath(store.path(u"volumes/"_s + name));
    QFile image(source);
    if (image.open(QIODevice::WriteOnly))
        image.close();
    return QJsonObject{{u"configuration"_s, QJsonObject{{u"creationDate"_s, isoDate(nowUtc())},
                                                        {u"driver"_s, u"local"_s},
                                                        {u"format"_s, u"ext4"_s},
                                                        {u"labels"_s, labels},
                                                        {u"name"_s, name},
                                                        {u"options"_s, QJsonObject{}},
                                                        {u"sizeInBytes"_s, 549755813888.0},
                                                        {u"source"_s, source}}}};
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
            store.putRecord(u"volumes"_s, name, newVolume(store, name, anonymous));
            if (!anonymous)
                autoCreated.append(name);
        }
        mounts.append(QJsonObject{{u"destination"_s, destination},
                                  {u"options"_s, options},
                                  {u"source"_s, store.path(u"volumes/"_s + name + u"/volume.img"_s)},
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

// Builds the configuration record of a new container. Throws the tool's errors.
QJsonObject buildContainer(StateStore &store, const ParsedArgs &parsed, const QJsonObject &image,
                           const QString &reference, QStringList *autoCreatedVolumes)
{
    const QString name = parsed.value(u"name"_s);
    static const QRegularExpression validName(u"^[a-zA-Z0-9][a-zA-Z0-9_.-]+$"_s);
    if (parsed.has(u"name"_s) && (!validName.match(name).hasMatch() || name.size() > 63))
        fail(u"container ID %1 is not a valid container ID"_s.arg(name));
    const QString id = parsed.has(u"name"_s) ? name : randomUuid();
    if (!findContainer(store, id).isNull())
        fail(u"container with id %1 already exists"_s.arg(id));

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

    const QJsonObject imageConfig = image.value(u"config"_s).toObject();
    QStringList command = parsed.passthrough();
    QString executable;
    QStringList arguments;
    if (parsed.has(u"entrypoint"_s)) {
        executable = parsed.value(u"entrypoint"_s);
        arguments = command;
    } else {
        QStringList entrypoint = imageConfig.value(u"Entrypoint"_s).toVariant().toStringList();
        if (command.isEmpty())
            command = imageConfig.value(u"Cmd"_s).toVariant().toStringList();
        const QStringList full = entrypoint + command;
        if (full.isEmpty())
            fail(u"command/entrypoint not specified for container process"_s);
        executable = full.first();
        arguments = full.mid(1);
    }

    // Environment: image, then --env-file, then -e; later values win, the order is unspecified.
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
    QStringList environment;
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.append(it.key() + u'=' + it.value());

    QJsonObject user{{u"id"_s, QJsonObject{{u"gid"_s, 0}, {u"uid"_s, 0}}}};
    QString userText = parsed.value(u"user"_s, imageConfig.value(u"User"_s).toString());
    if (parsed.has(u"uid"_s))
        userText =
            parsed.value(u"uid"_s) + (parsed.has(u"gid"_s) ? u":"_s + parsed.value(u"gid"_s) : QString());
    if (!userText.isEmpty())
        user = QJsonObject{{u"raw"_s, QJsonObject{{u"userString"_s, userText}}}};

    MountBuilder mounts{store, {}, {}};
    // The tool lists --tmpfs mounts first, then -v, then --mount.
    for (const QString &path : parsed.values(u"tmpfs"_s))
        mounts.tmpfs(path, {});
    for (const QString &spec : parsed.values(u"volume"_s))
        mounts.volumeSpec(spec);
    for (const QString &spec : parsed.values(u"mount"_s))
        mounts.mountSpec(spec);
    *autoCreatedVolumes = mounts.autoCreated;

    QJsonArray networks;
    QStringList networkNames = parsed.values(u"network"_s);
    if (networkNames.isEmpty())
        networkNames.append(u"default"_s);
    for (const QString &spec : networkNames) {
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

    const QJsonObject labels = keyValueObject(parsed.values(u"label"_s));

    QJsonObject platform{{u"architecture"_s, parsed.value(u"arch"_s, u"arm64"_s)}, {u"os"_s, u"linux"_s}};
    if (parsed.has(u"platform"_s)) {
        const QStringList parts = parsed.value(u"platform"_s).split(u'/');
        platform = QJsonObject{{u"os"_s, parts.value(0)}, {u"architecture"_s, parts.value(1)}};
        platform.insert(u"variant"_s,
                        parts.size() > 2 ? parts[2] : (parts.value(1) == u"arm64"_s ? u"v8"_s : QString()));
        if (platform.value(u"variant"_s).toString().isEmpty())
            platform.remove(u"variant"_s);
    }

    const QJsonObject process{
        {u"arguments"_s, toArray(arguments)},
        {u"environment"_s, toArray(environment)},
        {u"executable"_s, executable},
        {u"rlimits"_s, QJsonArray{}},
        {u"supplementalGroups"_s, QJsonArray{}},
        {u"terminal"_s, parsed.has(u"tty"_s)},
        {u"user"_s, user},
        {u"workingDirectory"_s,
         parsed.value(u"workdir"_s, imageConfig.value(u"WorkingDir"_s).toString(u"/"_s).isEmpty()
                                        ? u"/"_s
                                        : imageConfig.value(u"WorkingDir"_s).toString(u"/"_s))}};

    QJsonObject configuration{
        {u"capAdd"_s, capabilities(parsed.values(u"cap-add"_s))},
        {u"capDrop"_s, capabilities(parsed.values(u"cap-drop"_s))},
        {u"creationDate"_s, isoDate(nowUtc())},
        {u"id"_s, id},
        {u"image"_s, QJsonObject{{u"descriptor"_s,
                                  QJsonObject{{u"digest"_s, image.value(u"digest"_s)},
                                              {u"mediaType"_s, u"application/vnd.oci.image.index.v1+json"_s},
                                              {u"size"_s, image.value(u"indexSize"_s)}}},
                                 {u"reference"_s, reference}}},
        {u"initProcess"_s, process},
        {u"labels"_s, labels},
        {u"mounts"_s, mounts.mounts},
        {u"networks"_s, networks},
        {u"platform"_s, platform},
        {u"publishedPorts"_s, parsePorts(parsed.values(u"publish"_s))},
        {u"publishedSockets"_s, QJsonArray{}},
        {u"readOnly"_s, parsed.has(u"read-only"_s)},
        {u"resources"_s,
         QJsonObject{{u"cpuOverhead"_s, 1}, {u"cpus"_s, cpus}, {u"memoryInBytes"_s, double(memory)}}},
        {u"rosetta"_s, parsed.has(u"rosetta"_s)},
        {u"runtimeHandler"_s, parsed.value(u"runtime"_s, u"container-runtime-linux"_s)},
        {u"ssh"_s, parsed.has(u"ssh"_s)},
        {u"sysctls"_s, QJsonObject{}},
        {u"useInit"_s, parsed.has(u"init"_s)},
        {u"virtualization"_s, parsed.has(u"virtualization"_s)}};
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

    return QJsonObject{{u"configuration"_s, configuration},
                       {u"state"_s, u"stopped"_s},
                       {u"autoRemove"_s, parsed.has(u"rm"_s)},
                       {u"seq"_s, store.nextCounter(u"containers"_s)}};
}

void runOrCreate(StateStore &store, const QStringList &args, bool run)
{
    const CommandSpec spec = runSpec(run ? u"run"_s : u"create"_s);
    const ParsedArgs parsed = parseArgs(spec, args);
    if (parsed.positionals().isEmpty())
        failUsage(u"Missing expected argument '<image>'"_s, spec.usage, spec.path);
    const QString reference = normalizeReference(parsed.positionals().first());
    if (reference.isEmpty())
        fail(u"invalid reference format: %1"_s.arg(parsed.positionals().first()));

    requireService(store, true);
    if (store.kernel().isEmpty())
        fail(u"default kernel not configured for architecture arm64, please use the `container system kernel "
             u"set` "
             "command to configure it"_s);
    const QJsonObject image = ensureImage(store, reference); // a missing image is fetched, as the tool does
    QStringList autoCreated;
    ContainerRecord record(buildContainer(store, parsed, image, reference, &autoCreated));
    const QString id = record.id();
    for (const QString &volume : autoCreated)
        printErrLine(u"named volume was automatically created: [\"volume\": %1]"_s.arg(volume));
    writeBundle(store, record);

    StartOutcome outcome;
    if (run)
        outcome = startContainer(store, record);
    keepAfterStart(store, record, outcome);
    store.save();
    if (parsed.has(u"cidfile"_s)) {
        QFile cid(parsed.value(u"cidfile"_s));
        if (cid.open(QIODevice::WriteOnly))
            cid.write(id.toUtf8());
    }
    if (!run) {
        printLine(id);
        return;
    }
    if (parsed.has(u"detach"_s)) {
        printErrLine(u"[0/6] [0s]"_s);
        printErrLine(u"[6/6] Starting container [0s]"_s);
        printLine(id);
        return;
    }
    // Attached: the container's output is the command's output, its exit status the exit code.
    writeOut(outcome.output);
    if (outcome.exitCode != 0)
        throw CliExit{outcome.exitCode, {}};
}

} // namespace

void cmdRun(StateStore &store, const QStringList &args)
{
    runOrCreate(store, args, true);
}

void cmdCreate(StateStore &store, const QStringList &args)
{
    runOrCreate(store, args, false);
}

} // namespace sim
