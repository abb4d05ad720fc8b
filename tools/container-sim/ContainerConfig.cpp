// The configuration of a new container from the options of `run` and `create`.

#include "ContainerConfig.h"

#include "Cli.h"
#include "Mounts.h"
#include "Order.h"
#include "RunPaths.h"
#include "RunValues.h"
#include "StateView.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace sim {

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

namespace {

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// The process's words: --entrypoint (which drops the image's command) or the image's
// entrypoint, then the arguments given or else the image's command.
QStringList commandLine(const ParsedArgs &parsed, const QJsonObject &imageConfig)
{
    QStringList command;
    const bool entrypointOverride = !parsed.value(u"entrypoint"_s).isEmpty();
    const QStringList imageEntrypoint = imageConfig.value(u"Entrypoint"_s).toVariant().toStringList();
    if (entrypointOverride)
        command = {parsed.value(u"entrypoint"_s)};
    else if (!imageEntrypoint.isEmpty() && imageEntrypoint != QStringList{QString()})
        command = imageEntrypoint;
    if (!parsed.passthrough().isEmpty())
        command += parsed.passthrough();
    else if (!entrypointOverride)
        command += imageConfig.value(u"Cmd"_s).toVariant().toStringList();
    if (command.isEmpty())
        fail(u"command/entrypoint not specified for container process"_s);
    return command;
}

// KEY=value lines of an env file: comments and blank lines skipped, a bare name copied from
// the host when set there.
QStringList envFileEntries(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(u"failed to read envfile at %1"_s.arg(path));
    QStringList entries;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QString name = line.section(u'=', 0, 0).trimmed();
        if (name.contains(u' ') || name.contains(u'\t'))
            fail(u"variable '%1' contains whitespaces"_s.arg(name));
        if (name.isEmpty())
            fail(u"no variable name on line '%1'"_s.arg(line));
        if (line.contains(u'='))
            entries.append(name + u'=' + line.section(u'=', 1));
        else if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
            entries.append(name + u'=' + qEnvironmentVariable(name.toLocal8Bit().constData()));
    }
    return entries;
}

// Image, then --env-file, then -e; a later value wins. The tool merges them through a
// dictionary, so the stored order is arbitrary.
QStringList environment(const StateStore &store, const ParsedArgs &parsed, const QJsonObject &imageConfig)
{
    QStringList combined;
    for (const QJsonValue &e : imageConfig.value(u"Env"_s).toArray()) {
        if (e.toString().contains(u'='))
            combined.append(e.toString());
    }
    for (const QString &file : parsed.values(u"env-file"_s))
        combined += envFileEntries(file);
    for (const QString &e : parsed.values(u"env"_s)) {
        if (e.contains(u'='))
            combined.append(e);
        else if (qEnvironmentVariableIsSet(e.toLocal8Bit().constData()))
            combined.append(e + u'=' + qEnvironmentVariable(e.toLocal8Bit().constData()));
    }
    QHash<QString, QString> byName;
    QStringList names;
    for (const QString &entry : std::as_const(combined)) {
        const QString name = entry.section(u'=', 0, 0);
        if (!byName.contains(name))
            names.append(name);
        byName.insert(name, entry);
    }
    QStringList merged;
    for (const QString &name : inArbitraryOrder(store, names))
        merged.append(byName.value(name));
    return merged;
}

// --user wins; --uid with --gid is a numeric user; --uid alone a user name; --gid alone a
// supplementary group next to the image's user.
QJsonObject processUser(const ParsedArgs &parsed, const QJsonObject &imageConfig, QJsonArray *groups)
{
    const QString imageUser = imageConfig.value(u"User"_s).toString();
    const QJsonObject root{{u"id"_s, QJsonObject{{u"gid"_s, 0}, {u"uid"_s, 0}}}};
    const QJsonObject imageDefault =
        imageUser.isEmpty() ? root : QJsonObject{{u"raw"_s, QJsonObject{{u"userString"_s, imageUser}}}};
    const QString user = parsed.value(u"user"_s);
    if (!user.isEmpty())
        return QJsonObject{{u"raw"_s, QJsonObject{{u"userString"_s, user}}}};
    const bool uid = parsed.has(u"uid"_s);
    const bool gid = parsed.has(u"gid"_s);
    if (uid && gid)
        return QJsonObject{{u"id"_s, QJsonObject{{u"gid"_s, double(parsed.integer(u"gid"_s, 0))},
                                                 {u"uid"_s, double(parsed.integer(u"uid"_s, 0))}}}};
    if (uid)
        return QJsonObject{{u"raw"_s, QJsonObject{{u"userString"_s, parsed.value(u"uid"_s)}}}};
    if (gid)
        groups->append(double(parsed.integer(u"gid"_s, 0)));
    return imageDefault;
}

QJsonObject initProcess(const StateStore &store, const ParsedArgs &parsed, const QJsonObject &imageConfig)
{
    const QStringList command = commandLine(parsed, imageConfig);
    const QString imageWorkdir = imageConfig.value(u"WorkingDir"_s).toString();
    QJsonArray groups;
    const QJsonObject user = processUser(parsed, imageConfig, &groups);
    return QJsonObject{
        {u"arguments"_s, toArray(command.mid(1))},
        {u"environment"_s, toArray(environment(store, parsed, imageConfig))},
        {u"executable"_s, command.first()},
        {u"rlimits"_s, rlimits(parsed.values(u"ulimit"_s))},
        {u"supplementalGroups"_s, groups},
        {u"terminal"_s, parsed.has(u"tty"_s)},
        {u"user"_s, user},
        {u"workingDirectory"_s, parsed.value(u"workdir"_s, imageWorkdir.isEmpty() ? u"/"_s : imageWorkdir)}};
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
    if (parsed.has(u"shm-size"_s))
        configuration.insert(u"shmSize"_s, std::floor(parseSizeText(parsed.value(u"shm-size"_s))));
    if (parsed.has(u"masked-path"_s))
        configuration.insert(u"maskedPaths"_s,
                             pathOverrides(parsed.values(u"masked-path"_s), u"masked-path"_s));
    if (parsed.has(u"read-only-path"_s))
        configuration.insert(u"readonlyPaths"_s,
                             pathOverrides(parsed.values(u"read-only-path"_s), u"read-only-path"_s));
}

} // namespace

QJsonObject buildContainer(StateStore &store, const ParsedArgs &parsed, const QJsonObject &image,
                           const QString &reference, QStringList *autoCreatedVolumes)
{
    // The order of the steps is the order in which the tool reports bad options.
    const QString id = newContainerId(store, parsed);
    const QJsonObject resources = containerResources(parsed);
    const QJsonObject imageConfig = image.value(u"config"_s).toObject();
    const QJsonObject process = initProcess(store, parsed, imageConfig);
    const QJsonObject labels = containerLabels(parsed.values(u"label"_s));
    const QJsonArray mounts = containerMounts(store, parsed, autoCreatedVolumes);
    const QJsonArray ports = publishedPorts(parsed.values(u"publish"_s));
    const QJsonArray networks = containerNetworks(store, parsed, id);
    const QJsonArray capAdd = capabilities(parsed.values(u"cap-add"_s));
    const QJsonArray capDrop = capabilities(parsed.values(u"cap-drop"_s));
    const QJsonArray sockets = publishedSockets(parsed.values(u"publish-socket"_s));
    const QJsonObject descriptor{{u"digest"_s, image.value(u"digest"_s)},
                                 {u"mediaType"_s, u"application/vnd.oci.image.index.v1+json"_s},
                                 {u"size"_s, image.value(u"indexSize"_s)}};
    QJsonObject configuration{
        {u"capAdd"_s, capAdd},
        {u"capDrop"_s, capDrop},
        {u"creationDate"_s, isoDate(nowUtc())},
        {u"id"_s, id},
        {u"image"_s, QJsonObject{{u"descriptor"_s, descriptor}, {u"reference"_s, reference}}},
        {u"initProcess"_s, process},
        {u"labels"_s, labels},
        {u"mounts"_s, mounts},
        {u"networks"_s, networks},
        {u"platform"_s, containerPlatform(parsed)},
        {u"publishedPorts"_s, ports},
        {u"publishedSockets"_s, sockets},
        {u"readOnly"_s, parsed.has(u"read-only"_s)},
        {u"resources"_s, resources},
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
