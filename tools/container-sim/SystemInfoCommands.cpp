// system version and system df.

#include "ArgParser.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "Resources.h"
#include "Runtime.h"
#include "ToolVersion.h"
#include "Volumes.h"

#include <QJsonArray>
#include <QSet>

using namespace Qt::StringLiterals;

namespace sim {

void cmdSystemVersion(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container system version"_s,
                                  u"container system version [--format <format>] [--debug]"_s,
                                  {formatFlag()}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    store.load();
    const QString commit = QString::fromLatin1(version::commit);
    const QString build = QString::fromLatin1(version::build);
    // The server answers only while it runs; its version is its whole version line.
    QList<QStringList> components{{u"container"_s, QString::fromLatin1(version::number), build, commit}};
    if (store.serviceRunning())
        components.append(
            {u"container-apiserver"_s, QString::fromLatin1(version::apiServerLine), build, commit});
    if (format == u"json"_s) {
        QList<QByteArray> elements;
        for (const QStringList &c : components)
            elements.append(writeCompactJson(QJsonObject{
                {u"appName"_s, c[0]}, {u"buildType"_s, c[2]}, {u"commit"_s, c[3]}, {u"version"_s, c[1]}}));
        writeJsonList(elements);
        return;
    }
    writeOut(renderTable(QList<QStringList>{{u"COMPONENT"_s, u"VERSION"_s, u"BUILD"_s, u"COMMIT"_s}} +
                         components));
}

namespace {

// One row of `system df`: how many there are, how many are in use, and their bytes on disk.
struct Usage {
    int total = 0;
    int active = 0;
    qint64 size = 0;
    qint64 reclaimable = 0;

    void add(bool inUse, qint64 bytes)
    {
        ++total;
        size += bytes;
        if (inUse)
            ++active;
        else
            reclaimable += bytes;
    }
    QJsonObject json() const
    {
        return QJsonObject{{u"active"_s, active},
                           {u"reclaimable"_s, double(reclaimable)},
                           {u"sizeInBytes"_s, double(size)},
                           {u"total"_s, total}};
    }
};

// Compressed blobs plus the unpacked snapshots of every platform the image has.
qint64 imageDiskBytes(const StateStore &store, const QString &reference)
{
    const QJsonObject entry = imageEntry(store, reference);
    qint64 bytes = 0;
    for (const QJsonValue &p : store.record(u"images"_s, reference).value(u"platforms"_s).toArray())
        bytes += 3 * variantSize(entry, p.toString());
    return bytes;
}

QString dfSize(qint64 bytes)
{
    return bytes == 0 ? u"0 B"_s : byteCountText(bytes);
}

QStringList tableRow(const QString &type, const Usage &usage)
{
    const qint64 percent = usage.size > 0 ? usage.reclaimable * 100 / usage.size : 0;
    return {type, QString::number(usage.total), QString::number(usage.active), dfSize(usage.size),
            u"%1 (%2%)"_s.arg(dfSize(usage.reclaimable)).arg(percent)};
}

} // namespace

void cmdSystemDf(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container system df"_s, u"container system df [--format <format>] [--debug]"_s, {formatFlag()}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    requireService(store, false);
    Usage images, containers, volumes;
    QSet<QString> usedImages;
    for (const ContainerRecord &record : containersInOrder(store)) {
        usedImages.insert(record.imageReference());
        containers.add(record.isRunning(), containerDiskBytes(store, record));
    }
    for (const QString &reference : store.section(u"images"_s).keys())
        images.add(usedImages.contains(reference), imageDiskBytes(store, reference));
    for (const QString &name : store.section(u"volumes"_s).keys())
        volumes.add(!volumeUsers(store, name).isEmpty(), volumeDiskBytes(store, name));
    if (format == u"json"_s) {
        const QJsonObject usage{{u"containers"_s, containers.json()},
                                {u"images"_s, images.json()},
                                {u"volumes"_s, volumes.json()}};
        writeOut(writePrettyJson(usage) + '\n');
        return;
    }
    writeOut(renderTable({{u"TYPE"_s, u"TOTAL"_s, u"ACTIVE"_s, u"SIZE"_s, u"RECLAIMABLE"_s},
                          tableRow(u"Images"_s, images),
                          tableRow(u"Containers"_s, containers),
                          tableRow(u"Local Volumes"_s, volumes)}));
}

} // namespace sim
