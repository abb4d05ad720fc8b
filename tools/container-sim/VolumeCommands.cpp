// volume list, create, delete, inspect and prune.

#include "ArgParser.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "Mounts.h"
#include "Order.h"
#include "Resources.h"
#include "Volumes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

QJsonObject volumeResource(const QJsonObject &record)
{
    QJsonObject configuration = record.value(u"configuration"_s).toObject();
    if (legacyMode()) {
        configuration.insert(u"createdAt"_s,
                             referenceDateSeconds(QDateTime::fromString(
                                 configuration.value(u"creationDate"_s).toString(), Qt::ISODate)));
        configuration.remove(u"creationDate"_s);
    }
    return QJsonObject{{u"configuration"_s, configuration}, {u"id"_s, configuration.value(u"name"_s)}};
}

} // namespace

QStringList volumeUsers(const StateStore &store, const QString &name)
{
    QStringList users;
    for (const ContainerRecord &record : containersInOrder(store)) {
        for (const MountRecord &mount : record.mounts()) {
            if (mount.volumeName() == name)
                users.append(record.id());
        }
    }
    return users;
}

qint64 volumeDiskBytes(const StateStore &store, const QString &name)
{
    // A fresh ext4 image takes about 32 MiB; a mounted one holds some data besides.
    const qint64 base = 32LL * 1024 * 1024;
    if (volumeUsers(store, name).isEmpty())
        return base;
    return base + (sha256Hex(name.toUtf8()).left(4).toLongLong(nullptr, 16) % 200) * 1024 * 1024;
}

QString volumeImagePath(const StateStore &store, const QString &name)
{
    return store.path(u"volumes/"_s + name + u"/volume.img"_s);
}

QJsonObject makeVolume(StateStore &store, const QString &name, const QJsonObject &labels,
                       const QJsonObject &options, qint64 size)
{
    const QString source = volumeImagePath(store, name);
    QDir().mkpath(store.path(u"volumes/"_s + name));
    QFile image(source);
    if (image.open(QIODevice::WriteOnly))
        image.close();
    return QJsonObject{{u"configuration"_s, QJsonObject{{u"creationDate"_s, isoDate(nowUtc())},
                                                        {u"driver"_s, u"local"_s},
                                                        {u"format"_s, u"ext4"_s},
                                                        {u"labels"_s, labels},
                                                        {u"name"_s, name},
                                                        {u"options"_s, options},
                                                        {u"sizeInBytes"_s, double(size)},
                                                        {u"source"_s, source}}}};
}

void cmdVolumeList(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container volume list"_s,
                                  u"container volume list [--format <format>] [--quiet] [--debug]"_s,
                                  {formatFlag(), flag(u"quiet"_s, {u"-q"_s, u"--quiet"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    requireService(store, false);
    const QJsonObject volumes = store.section(u"volumes"_s);
    const QStringList names = inArbitraryOrder(store, volumes.keys());
    if (parsed.has(u"quiet"_s)) {
        writeLines(names);
        return;
    }
    if (format == u"json"_s) {
        QList<QByteArray> elements;
        for (const QString &name : names)
            elements.append(writeCompactJson(volumeResource(volumes.value(name).toObject())));
        writeJsonList(elements);
        return;
    }
    QList<QStringList> table{{u"NAME"_s, u"TYPE"_s, u"DRIVER"_s, u"OPTIONS"_s}};
    for (const QString &name : names) {
        const QJsonObject record = volumes.value(name).toObject();
        const QJsonObject options =
            record.value(u"configuration"_s).toObject().value(u"options"_s).toObject();
        QStringList pairs;
        for (auto o = options.begin(); o != options.end(); ++o)
            pairs.append(o.key() + u'=' + o.value().toString());
        table.append({name, isAnonymousVolume(record) ? u"anonymous"_s : u"named"_s,
                      record.value(u"configuration"_s).toObject().value(u"driver"_s).toString(),
                      pairs.join(u',')});
    }
    writeOut(renderTable(table));
}

void cmdVolumeCreate(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container volume create"_s,
        u"container volume create [--label <label> ...] [--opt <opt> ...] [-s <s>] [--debug] <name>"_s,
        {option(u"label"_s, {u"--label"_s}), option(u"opt"_s, {u"--opt"_s}), option(u"s"_s, {u"-s"_s})},
        {{u"name"_s}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString name = parsed.positionals().first();
    if (!isValidVolumeName(name))
        fail(invalidVolumeNameText(name));
    QJsonObject options = keyValueObject(parsed.values(u"opt"_s));
    qint64 size = defaultVolumeSize;
    if (parsed.has(u"s"_s)) {
        size = static_cast<qint64>(parseSizeText(parsed.value(u"s"_s)));
        if (size < 1024 * 1024)
            fail(u"volume size %1 is below the minimum of 1 MiB"_s.arg(parsed.value(u"s"_s)));
        options.insert(u"size"_s, parsed.value(u"s"_s));
    }
    const QJsonObject labels = keyValueObject(parsed.values(u"label"_s));
    requireService(store, true);
    if (store.hasRecord(u"volumes"_s, name))
        fail(u"volume '%1' already exists"_s.arg(name));
    store.putRecord(u"volumes"_s, name, makeVolume(store, name, labels, options, size));
    store.save();
    printLine(name);
}

void cmdVolumeDelete(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container volume delete"_s,
                                  u"container volume delete [--all] [--debug] [<names> ...]"_s,
                                  {flag(u"all"_s, {u"-a"_s, u"--all"_s})},
                                  {{u"names"_s, false, true}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requireNamesOrAll(parsed, spec, u"names"_s);
    requireService(store, true);
    const bool all = parsed.has(u"all"_s);
    Batch batch;
    batch.names =
        namesOrAll(parsed, [&] { return inArbitraryOrder(store, store.section(u"volumes"_s).keys()); });
    failIfMissing(batch.names, store.section(u"volumes"_s),
                  u"failed to delete one or more volumes: Set([%1])"_s);
    batch.act = [&](const QString &name) {
        if (!volumeUsers(store, name).isEmpty()) {
            if (all)
                return BatchStep{}; // --all passes over the volumes in use
            printErrLine(
                u"failed to delete volume: [\"error\": invalidArgument: \"volume '%1' is currently in use "
                u"and cannot be accessed by another container, or deleted\", \"id\": %1]"_s.arg(name));
            return BatchStep::failed(quoted(name));
        }
        return removeNamedRecord(store, u"volumes"_s, name);
    };
    batch.failWithNames(u"delete failed for one or more volumes: [%1]"_s);
    runBatch(store, batch);
}

void cmdVolumeInspect(StateStore &store, const QStringList &args)
{
    inspectNamedResources(store, args, u"volume"_s, u"names"_s, &volumeResource, true);
}

void cmdVolumePrune(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container volume prune"_s, u"container volume prune [--debug]"_s, {}};
    parseArgs(spec, args);
    requireService(store, true);
    QStringList pruned;
    qint64 reclaimed = 0;
    for (const QString &name : store.section(u"volumes"_s).keys()) {
        if (!volumeUsers(store, name).isEmpty())
            continue; // referenced by a container, running or not
        reclaimed += volumeDiskBytes(store, name);
        removeNamedRecord(store, u"volumes"_s, name);
        pruned.append(name);
    }
    store.save();
    writeLines(pruned);
    printReclaimed(reclaimed);
}

} // namespace sim
