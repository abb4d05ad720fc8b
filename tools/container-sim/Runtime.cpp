#include "Runtime.h"

#include "Catalog.h"
#include "Cli.h"
#include "JsonWriter.h"
#include "Resources.h"
#include "RootDisk.h"
#include "RunPaths.h"
#include "ShellInterpreter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

QString bundlePath(const StateStore &store, const QString &id)
{
    return store.path(u"containers/"_s + id);
}

void deleteBundle(const StateStore &store, const QString &id)
{
    if (!id.isEmpty() && !id.contains(u'/'))
        QDir(bundlePath(store, id)).removeRecursively();
}

// Bundle files are plain writes: only the state file needs the atomic (and synced) replace.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QString macFor(const QString &seed)
{
    const QString hex = sha256Hex(seed.toUtf8());
    QStringList bytes{u"f2"_s};
    for (int i = 0; i < 5; ++i)
        bytes.append(hex.mid(i * 2, 2));
    return bytes.join(u':');
}

// RFC 5952 text of the subnet prefix followed by the EUI-64 interface id of mac.
QString ipv6For(const QString &subnet, const QString &mac)
{
    const QString prefix = subnet.section(u"::"_s, 0, 0);
    const QStringList b = mac.split(u':');
    const int first = b[0].toInt(nullptr, 16) ^ 0x02;
    const auto group = [](int hi, int lo) { return QString::number((hi << 8) | lo, 16); };
    return prefix + u':' + group(first, b[1].toInt(nullptr, 16)) + u':' +
           group(b[2].toInt(nullptr, 16), 0xff) + u':' + group(0xfe, b[3].toInt(nullptr, 16)) + u':' +
           group(b[4].toInt(nullptr, 16), b[5].toInt(nullptr, 16));
}

void assignAddresses(StateStore &store, ContainerRecord &record)
{
    const QString id = record.id();
    QJsonObject addresses;
    for (const QString &name : record.networkNames()) {
        const QJsonObject status = networkStatus(store, name);
        const QString subnet = status.value(u"ipv4Subnet"_s).toString(u"192.168.64.0/24"_s);
        const QString base = subnet.section(u'/', 0, 0).section(u'.', 0, 2);
        QSet<QString> used;
        for (const ContainerRecord &other : containersInOrder(store)) {
            if (other.isRunning())
                used.insert(other.address(name).value(u"ipv4"_s).toString());
        }
        QString ip;
        for (int host = 2; host < 255 && ip.isEmpty(); ++host) {
            const QString candidate = base + u'.' + QString::number(host);
            if (!used.contains(candidate))
                ip = candidate;
        }
        const QString mac = macFor(id + u'/' + name);
        QJsonObject address{{u"ipv4"_s, ip}, {u"mac"_s, mac}};
        if (status.contains(u"ipv6Subnet"_s))
            address.insert(u"ipv6"_s, ipv6For(status.value(u"ipv6Subnet"_s).toString(), mac));
        addresses.insert(name, address);
    }
    record.setAddresses(addresses);
}

// Absolute paths that an entrypoint script changes the owner of.
QStringList chownTargets(const QString &script)
{
    QStringList targets;
    for (const QString &line : script.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'#') || !trimmed.contains(u"chown"_s))
            continue;
        const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
        const qsizetype at = words.indexOf(u"chown"_s);
        for (qsizetype i = at + 1; at >= 0 && i < words.size(); ++i) {
            QString w = words[i];
            w.remove(u'\'');
            w.remove(u'"');
            if (w.startsWith(u'/'))
                targets.append(w);
        }
    }
    return targets;
}

// The script a process starts with when its executable is an entrypoint script: a file
// mounted from the host, or one of the image's files.
struct Entrypoint {
    QString script; // null when the executable is not a script the stand-in knows
    bool fromImage = false;

    bool exists() const { return !script.isNull(); }
};

Entrypoint entrypointScript(const ContainerRecord &record, const QJsonObject &image,
                            const QString &executable)
{
    const QString host = mountedHostFile(record, executable);
    if (!host.isNull()) {
        QFile file(host);
        return {file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString(u""_s), false};
    }
    QStringList candidates{executable};
    if (!executable.startsWith(u'/'))
        candidates << u"/usr/local/bin/"_s + executable << u"/usr/bin/"_s + executable << u"/"_s + executable;
    for (const QString &candidate : candidates) {
        const QString text = imageFile(image, candidate);
        if (!text.isNull())
            return {text, true};
    }
    return {};
}

// The image's own list of the folders its entrypoint gives away, when it has one.
bool hasChownPaths(const ContainerView &view, const Entrypoint &entrypoint)
{
    return entrypoint.fromImage && view.image.value(u"chownPaths"_s).isArray();
}

// The first folder the entrypoint changes the owner of that is bind-mounted, when it runs as
// root: the change fails there, and so does the container. Null when there is none.
QString deniedChownTarget(const ContainerView &view, const Entrypoint &entrypoint)
{
    QStringList targets = chownTargets(entrypoint.script);
    if (hasChownPaths(view, entrypoint))
        targets = QJsonValue(view.image.value(u"chownPaths"_s)).toVariant().toStringList();
    for (const QString &target : targets) {
        if (view.uid == 0 && isOnBindMount(*view.record, target, true))
            return target;
    }
    return {};
}

// The owner changes of an entrypoint that ran as root took effect: replays them so stat shows them.
void replayEntrypointChowns(ContainerView &view, const Entrypoint &entrypoint)
{
    QStringList lines;
    for (const QString &line : entrypoint.script.split(u'\n')) {
        if (line.contains(u"chown"_s) && !line.trimmed().startsWith(u'#') && !chownTargets(line).isEmpty())
            lines.append(line.trimmed());
    }
    if (hasChownPaths(view, entrypoint)) {
        lines.clear();
        const QJsonObject owners = view.image.value(u"owners"_s).toObject();
        for (const QJsonValue &p : view.image.value(u"chownPaths"_s).toArray()) {
            if (owners.contains(p.toString()))
                lines.append(u"chown -R %1 '%2'"_s.arg(owners.value(p.toString()).toString(), p.toString()));
        }
    }
    for (const QString &line : lines)
        runInContainer(view, {u"sh"_s, u"-c"_s, line});
}

bool isServerCommand(const QString &name)
{
    static const QStringList servers{u"sleep"_s,
                                     u"tail"_s,
                                     u"nginx"_s,
                                     u"httpd"_s,
                                     u"httpd-foreground"_s,
                                     u"apache2-foreground"_s,
                                     u"apache2"_s,
                                     u"postgres"_s,
                                     u"redis-server"_s,
                                     u"php-fpm"_s,
                                     u"node"_s,
                                     u"python"_s,
                                     u"python3"_s,
                                     u"gosu"_s,
                                     u"mysqld"_s,
                                     u"caddy"_s};
    return servers.contains(name);
}

bool isQuickCommand(const QStringList &command)
{
    if (command.isEmpty())
        return true;
    static const QStringList quick{u"sh"_s,     u"bash"_s,  u"ash"_s,  u"echo"_s, u"id"_s,
                                   u"true"_s,   u"false"_s, u"cat"_s,  u"env"_s,  u"printenv"_s,
                                   u"whoami"_s, u"uname"_s, u"stat"_s, u"pwd"_s,  u"hostname"_s,
                                   u"chown"_s,  u"exit"_s,  u"test"_s};
    return quick.contains(command.first().section(u'/', -1));
}

QString fillDates(QString line)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime utc = now.toUTC();
    line.replace(u"%DATE%"_s, now.toString(u"yyyy/MM/dd HH:mm:ss"_s));
    line.replace(u"%APACHEDATE%"_s, utc.toString(u"ddd MMM dd HH:mm:ss.zzz000 yyyy"_s));
    line.replace(u"%REDISDATE%"_s, utc.toString(u"dd MMM yyyy HH:mm:ss.zzz"_s));
    line.replace(u"%PGDATE%"_s, utc.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s));
    return line;
}

// The image's log lines with the dates of now.
QByteArray imageLog(const QJsonObject &image)
{
    QByteArray log;
    for (const QJsonValue &line : image.value(u"logs"_s).toArray())
        log += fillDates(line.toString()).toUtf8() + '\n';
    return log;
}

// Plays the container's command: a server writes its image's log lines and keeps running (only
// the image's own or an entrypoint's server logs), a command the shell answers runs and ends,
// and so does the image's default command when the image says it ends at once.
void playCommand(ContainerView &view, const QStringList &command, bool viaEntrypoint, StartOutcome &outcome)
{
    const bool imageDefault =
        command ==
        QJsonValue(view.image.value(u"config"_s).toObject().value(u"Cmd"_s)).toVariant().toStringList();
    if (view.image.value(u"exitsAtOnce"_s).toBool() && imageDefault) {
        outcome.exited = true;
    } else if (!command.isEmpty() && isServerCommand(command.first().section(u'/', -1))) {
        if (imageDefault || viaEntrypoint)
            outcome.output += imageLog(view.image);
    } else if (isQuickCommand(command)) {
        const ProcessResult result =
            runInContainer(view, command.isEmpty() ? QStringList{u"true"_s} : command);
        outcome.output += result.out + result.err;
        outcome.exited = true;
        outcome.exitCode = result.code;
    } else {
        outcome.output += imageLog(view.image);
    }
}

} // namespace

ContainerView containerView(StateStore &store, ContainerRecord &record, const QString &user,
                            const QStringList &env)
{
    const QJsonObject process = record.initProcess();
    ContainerView view;
    view.store = &store;
    view.record = &record;
    view.image = imageEntry(store, record.imageReference());
    view.workingDirectory = process.value(u"workingDirectory"_s).toString(u"/"_s);
    const QJsonObject userObject = process.value(u"user"_s).toObject();
    if (!user.isEmpty()) {
        if (!lookupUser(view.image, user, &view.uid, &view.gid)) {
            view.uid = user.section(u':', 0, 0).toInt();
            view.gid = view.uid;
        }
    } else if (userObject.contains(u"raw"_s)) {
        const QString raw = userObject.value(u"raw"_s).toObject().value(u"userString"_s).toString();
        if (!lookupUser(view.image, raw, &view.uid, &view.gid))
            view.uid = view.gid = raw.section(u':', 0, 0).toInt();
    } else {
        const QJsonObject id = userObject.value(u"id"_s).toObject();
        view.uid = id.value(u"uid"_s).toInt();
        view.gid = id.value(u"gid"_s).toInt();
    }
    for (const QJsonValue &e : process.value(u"environment"_s).toArray())
        view.environment.insert(e.toString().section(u'=', 0, 0), e.toString().section(u'=', 1));
    for (const QString &e : env)
        view.environment.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
    view.environment.insert(u"HOME"_s, view.uid == 0 ? u"/root"_s : u"/home"_s);
    return view;
}

StartOutcome startContainer(StateStore &store, ContainerRecord &record)
{
    for (const MountRecord &mount : record.mounts()) {
        if (mount.isBind() && !QFileInfo::exists(mount.source()))
            fail(u"mount source path '%1' does not exist"_s.arg(mount.source()));
    }
    assignAddresses(store, record);
    record.markRunning(isoDate(nowUtc()));
    openPublishedSockets(record.configuration().value(u"publishedSockets"_s).toArray());

    ContainerView view = containerView(store, record, QString(), {});
    const QJsonObject process = record.initProcess();
    const QString executable = process.value(u"executable"_s).toString();
    const QStringList arguments = process.value(u"arguments"_s).toVariant().toStringList();
    StartOutcome outcome;
    const Entrypoint entrypoint = entrypointScript(record, view.image, executable);
    QStringList command = QStringList{executable} + arguments;
    if (entrypoint.exists()) {
        command = arguments; // the script ends in exec "$@"
        const QString denied = deniedChownTarget(view, entrypoint);
        if (!denied.isNull()) {
            outcome.output =
                u"chown: changing ownership of '%1': Operation not permitted\n"_s.arg(denied).toUtf8();
            outcome.exited = true;
            outcome.exitCode = 1;
        } else if (view.uid == 0) {
            replayEntrypointChowns(view, entrypoint);
        }
    }
    if (!outcome.exited)
        playCommand(view, command, entrypoint.exists(), outcome);
    if (outcome.exited)
        record.markStopped();
    const QString dir = bundlePath(store, record.id());
    QDir().mkpath(dir);
    writeFile(dir + u"/stdio.log"_s, outcome.output);
    writeFile(dir + u"/vminitd.log"_s, "vminitd: booted\nvminitd: starting container process\n");
    return outcome;
}

void writeBundle(const StateStore &store, const ContainerRecord &record, const QString &kernel,
                 const QStringList &kernelArgs)
{
    QJsonObject configuration = record.configuration();
    const QString dir = bundlePath(store, record.id());
    QDir().mkpath(dir);
    // The bundle keeps the plain encoder's form: dates as seconds since 2001.
    const QDateTime created =
        QDateTime::fromString(configuration.value(u"creationDate"_s).toString(), Qt::ISODate);
    configuration.insert(u"creationDate"_s, referenceDateSeconds(created));
    writeFile(dir + u"/config.json"_s, QJsonDocument(configuration).toJson(QJsonDocument::Compact));
    writeFile(dir + u"/options.json"_s,
              writeCompactJson(QJsonObject{{u"autoRemove"_s, record.autoRemove()}}));
    // The container keeps a copy of its kernel, and kernel.json names that copy.
    const QString binary = dir + u"/kernel.bin"_s;
    QFile::remove(binary);
    if (!kernel.isEmpty())
        QFile::copy(kernel, binary);
    writeFile(dir + u"/kernel.json"_s,
              writeCompactJson(
                  kernelDescription(binary, configuration.value(u"platform"_s).toObject(), kernelArgs)));
    if (!QFileInfo::exists(dir + u"/stdio.log"_s))
        writeFile(dir + u"/stdio.log"_s, {});
    ensureRootDisk(store, record.id());
}

void forgetContainer(StateStore &store, const QString &id)
{
    const ContainerRecord record = findContainer(store, id);
    if (!record.isNull() && record.isRunning())
        closePublishedSockets(record.configuration().value(u"publishedSockets"_s).toArray());
    removeContainer(store, id);
    deleteBundle(store, id);
}

void keepOrForget(StateStore &store, const ContainerRecord &record)
{
    if (record.autoRemove())
        forgetContainer(store, record.id());
    else
        putContainer(store, record);
}

void keepAfterStart(StateStore &store, const ContainerRecord &record, const StartOutcome &outcome)
{
    if (outcome.exited)
        keepOrForget(store, record);
    else
        putContainer(store, record);
}

qint64 containerDiskBytes(const StateStore &store, const ContainerRecord &record)
{
    const QJsonObject entry = imageEntry(store, record.imageReference());
    return static_cast<qint64>(entry.value(u"size"_s).toDouble()) * 4 + 2 * 1024 * 1024;
}

} // namespace sim
