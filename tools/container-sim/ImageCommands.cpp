// image list, pull, delete, inspect and prune, and the local image store.

#include "ArgParser.h"
#include "Catalog.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "ImageStore.h"
#include "JsonWriter.h"
#include "Resources.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

QString arm64Platform(const QJsonObject &entry)
{
    const QJsonArray platforms = entry.value(u"platforms"_s).toArray();
    for (const QJsonValue &p : platforms) {
        if (p.toString().startsWith(u"linux/arm64"_s))
            return p.toString();
    }
    return platforms.isEmpty() ? u"linux/arm64/v8"_s : platforms.first().toString();
}

QStringList allPlatforms(const QJsonObject &entry)
{
    return entry.value(u"platforms"_s).toVariant().toStringList();
}

QString snapshotFolder(const StateStore &store, const QString &reference, const QString &platform)
{
    return store.path(u"snapshots/"_s + manifestDigest(reference, platform).mid(7));
}

// Binary byte counts with the progress bar's labels: one decimal from MB up.
QString progressSize(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QString::number(qMax<qint64>(1, bytes / 1024)) + u" KB"_s;
    if (bytes < 1024LL * 1024 * 1024)
        return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + u" MB"_s;
    return QString::number(bytes / (1024.0 * 1024.0 * 1024.0), 'f', 1) + u" GB"_s;
}

QString sizeValue(qint64 bytes)
{
    QString text = progressSize(bytes);
    return text.section(u' ', 0, 0);
}

// The catalog entry for a reference, or the tool's pull error.
QJsonObject catalogEntryOrFail(const QString &reference)
{
    const QJsonObject entry = Catalog::instance().find(reference);
    if (!entry.isEmpty())
        return entry;
    const QString host = registryHost(reference);
    const QString rest = reference.section(u'/', 1);
    const auto [repository, tag] = splitNameTag(rest);
    const bool local = host.startsWith(u"localhost"_s) || host.startsWith(u"127."_s);
    fail(
        u"unknown: \"HTTP request to %1://%2/v2/%3/manifests/%4 failed with response: 404 Not Found. Reason: Unknown\""_s
            .arg(local ? u"http"_s : u"https"_s, host, repository, tag));
}

// Records a pulled image with the given platform variants and writes their snapshots.
void storeImage(StateStore &store, const QJsonObject &entry, const QStringList &platforms)
{
    const QString reference = entry.value(u"reference"_s).toString();
    store.putRecord(u"images"_s, reference,
                    QJsonObject{{u"platforms"_s, QJsonArray::fromStringList(platforms)},
                                {u"pulledAt"_s, isoDate(nowUtc())}});
    store.putRecord(u"imageData"_s, reference, entry);
    for (const QString &platform : platforms) {
        const QString folder = snapshotFolder(store, reference, platform);
        QDir().mkpath(folder);
        QFile snapshot(folder + u"/snapshot"_s);
        if (snapshot.open(QIODevice::WriteOnly))
            snapshot.write(QByteArray(4096, '\0'));
        QFile info(folder + u"/snapshot-info"_s);
        if (info.open(QIODevice::WriteOnly)) {
            const QJsonObject fs{
                {u"destination"_s, u"/"_s},
                {u"options"_s, QJsonArray{}},
                {u"source"_s, folder + u"/snapshot"_s},
                {u"type"_s,
                 QJsonObject{
                     {u"block"_s, QJsonObject{{u"cache"_s, QJsonObject{{u"auto"_s, QJsonObject{}}}},
                                              {u"format"_s, u"ext4"_s},
                                              {u"sync"_s, QJsonObject{{u"full"_s, QJsonObject{}}}}}}}}};
            info.write(writeCompactJson(fs));
        }
    }
}

// Removes an image and its snapshots; returns the bytes it used.
qint64 removeImage(StateStore &store, const QString &reference)
{
    const QJsonObject entry = imageEntry(store, reference);
    qint64 bytes = 0;
    for (const QJsonValue &p : store.record(u"images"_s, reference).value(u"platforms"_s).toArray()) {
        bytes += variantSize(entry, p.toString());
        QDir(snapshotFolder(store, reference, p.toString())).removeRecursively();
    }
    store.removeRecord(u"images"_s, reference);
    return bytes;
}

// Finds a local image by the name as typed or normalized; null when missing.
QString findLocalImage(const StateStore &store, const QString &name)
{
    if (store.hasRecord(u"images"_s, name))
        return name;
    const QString normalized = normalizeReference(name);
    if (!normalized.isEmpty() && store.hasRecord(u"images"_s, normalized))
        return normalized;
    return {};
}

} // namespace

QJsonObject ensureImage(StateStore &store, const QString &reference)
{
    if (store.hasRecord(u"images"_s, reference))
        return imageEntry(store, reference);
    const QJsonObject entry = catalogEntryOrFail(reference);
    storeImage(store, entry, {arm64Platform(entry)});
    return entry;
}

void cmdImageList(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container image list"_s,
        u"container image list [--format <format>] [--quiet] [--verbose] [--debug]"_s,
        {option(u"format"_s, {u"--format"_s}), flag(u"quiet"_s, {u"-q"_s, u"--quiet"_s}),
         flag(u"verbose"_s, {u"-v"_s, u"--verbose"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    requireService(store, false);
    QStringList references = store.section(u"images"_s).keys();
    std::sort(references.begin(), references.end());
    if (parsed.has(u"quiet"_s)) {
        QStringList names;
        for (const QString &reference : references)
            names.append(denormalizeReference(reference));
        writeLines(names);
        return;
    }
    if (format == u"json"_s) {
        QList<QByteArray> elements;
        for (const QString &reference : references)
            elements.append(legacyMode() ? legacyImageJson(store, reference)
                                         : writeCompactJson(imageResource(store, reference)));
        writeJsonList(elements);
        return;
    }
    QList<QStringList> table;
    if (parsed.has(u"verbose"_s)) {
        table.append({u"NAME"_s, u"TAG"_s, u"INDEX DIGEST"_s, u"OS"_s, u"ARCH"_s, u"VARIANT"_s,
                      u"FULL SIZE"_s, u"CREATED"_s, u"MANIFEST DIGEST"_s});
        for (const QString &reference : references) {
            const QJsonObject resource = imageResource(store, reference);
            const auto [name, tag] = splitNameTag(denormalizeReference(reference));
            for (const QJsonValue &v : resource.value(u"variants"_s).toArray()) {
                const QJsonObject variant = v.toObject();
                const QJsonObject platform = variant.value(u"platform"_s).toObject();
                table.append(
                    {name, tag, resource.value(u"id"_s).toString().left(12),
                     platform.value(u"os"_s).toString(), platform.value(u"architecture"_s).toString(),
                     platform.value(u"variant"_s).toString(),
                     byteCountText(static_cast<qint64>(variant.value(u"size"_s).toDouble())),
                     resource.value(u"configuration"_s).toObject().value(u"creationDate"_s).toString(),
                     variant.value(u"digest"_s).toString().mid(7, 12)});
            }
        }
    } else {
        table.append({u"NAME"_s, u"TAG"_s, u"DIGEST"_s});
        for (const QString &reference : references) {
            const auto [name, tag] = splitNameTag(denormalizeReference(reference));
            const QString digest = imageEntry(store, reference).value(u"digest"_s).toString();
            table.append({name, tag, digest.mid(digest.indexOf(u':') + 1, 12)});
        }
    }
    writeOut(renderTable(table));
}

namespace {

// The platforms a pull fetches: all of the image's, or those --platform or --arch pick.
QStringList pullPlatforms(const ParsedArgs &parsed, const QJsonObject &entry, const QString &reference)
{
    const QStringList platforms = allPlatforms(entry);
    if (!parsed.has(u"platform"_s) && !parsed.has(u"arch"_s))
        return platforms;
    const QString wanted =
        parsed.has(u"platform"_s) ? parsed.value(u"platform"_s) : u"linux/"_s + parsed.value(u"arch"_s);
    QStringList matching;
    for (const QString &p : platforms) {
        if (p == wanted || p.startsWith(wanted + u'/'))
            matching.append(p);
    }
    if (matching.isEmpty())
        fail(u"unsupported: \"platform %1 not found in image %2\""_s.arg(wanted, reference));
    return matching;
}

// Plain progress on stderr: one line per step (the tool draws at most one a second), then the
// unpacks; mode "none" draws nothing but takes as long.
void reportPullProgress(const QJsonObject &entry, const QStringList &platforms, const QString &mode)
{
    const int delay = envInt("CONTAINER_SIM_PULL_DELAY_MS", 300);
    qint64 total = 0;
    for (const QString &p : platforms)
        total += variantSize(entry, p);
    const int layers = qMax(1, static_cast<int>(entry.value(u"history"_s).toArray().size()) / 2);
    const int blobs = static_cast<int>(platforms.size()) * (layers + 2) + 1;
    int second = 0;
    const auto report = [&](const QString &line) {
        if (mode != u"none"_s)
            printErrLine(line + u" [%1s]"_s.arg(second));
    };
    report(u"[1/2] Fetching image"_s);
    for (const int percent : {9, 48, 93}) {
        sleepMs(delay);
        ++second;
        const qint64 done = total * percent / 100;
        const int fetched = qMax(1, blobs * percent / 100);
        if (total > 1024 * 1024)
            report(u"[1/2] Fetching image %1% (%2 of %3 blobs, %4/%5, %6/s)"_s.arg(percent)
                       .arg(fetched)
                       .arg(blobs)
                       .arg(sizeValue(done), progressSize(total), progressSize(done / second)));
        else
            report(u"[1/2] Fetching image (%1 of %2 blobs)"_s.arg(fetched).arg(blobs));
    }
    const QLocale english(QLocale::English);
    for (const QString &platform : platforms) {
        sleepMs(delay / 2);
        ++second;
        const qint64 unpacked = variantSize(entry, platform) * 2 + 1;
        const int entries = static_cast<int>(unpacked / 28000) + 12;
        report(u"[2/2] Unpacking image for platform %1 100% (%2 entries, %3)"_s.arg(
            platform, english.toString(entries), progressSize(unpacked)));
    }
}

} // namespace

void cmdImagePull(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container image pull"_s,
        u"container image pull [--platform <platform>] [--scheme <scheme>] [--progress <type>] [--debug] <reference>"_s,
        {option(u"platform"_s, {u"--platform"_s}), option(u"arch"_s, {u"-a"_s, u"--arch"_s}),
         option(u"os"_s, {u"--os"_s}), option(u"scheme"_s, {u"--scheme"_s}),
         option(u"progress"_s, {u"--progress"_s}),
         option(u"max-concurrent-downloads"_s, {u"--max-concurrent-downloads"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString reference = normalizeReference(singlePositional(parsed, spec, u"reference"_s));
    if (reference.isEmpty())
        fail(u"invalid reference format: %1"_s.arg(parsed.positionals().first()));
    requireService(store, false);
    const QJsonObject entry = catalogEntryOrFail(reference);
    const QStringList platforms = pullPlatforms(parsed, entry, reference);
    reportPullProgress(entry, platforms, parsed.value(u"progress"_s, u"plain"_s));
    // The state is locked only now, so that a slow pull does not hold up other commands.
    requireService(store, true);
    storeImage(store, entry, platforms);
    store.save();
}

void cmdImageDelete(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container image delete"_s,
        u"container image delete [--all] [--debug] <images> ..."_s,
        {flag(u"all"_s, {u"-a"_s, u"--all"_s}), flag(u"force"_s, {u"-f"_s, u"--force"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requireNamesOrAll(parsed, spec, u"images"_s);
    requireService(store, true);
    qint64 reclaimed = 0;
    Batch batch;
    batch.names = namesOrAll(parsed, [&] { return store.section(u"images"_s).keys(); });
    batch.act = [&](const QString &name) {
        const QString reference = findLocalImage(store, name);
        if (reference.isEmpty())
            return BatchStep::failed(quoted(name));
        reclaimed += removeImage(store, reference);
        return BatchStep::line(reference);
    };
    batch.failWithNames(u"failed to delete one or more images: [%1]"_s);
    batch.afterOutput = [&](const QByteArray &printed) {
        if (!printed.isEmpty())
            printReclaimed(reclaimed);
    };
    runBatch(store, batch);
}

void cmdImageInspect(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container image inspect"_s, u"container image inspect [--debug] <images> ..."_s, {}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requirePositionals(parsed, spec, u"images"_s);
    requireService(store, false);
    const auto find = [&](const QString &name) {
        const QString reference = findLocalImage(store, name);
        return reference.isEmpty() ? QJsonObject() : imageResource(store, reference);
    };
    printFoundOrFail(parsed.positionals(), find, u"image"_s);
}

void cmdImagePrune(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{u"container image prune"_s,
                                  u"container image prune [--all] [--debug]"_s,
                                  {flag(u"all"_s, {u"-a"_s, u"--all"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requireService(store, true);
    QSet<QString> used;
    for (const ContainerRecord &record : containersInOrder(store))
        used.insert(record.imageReference());
    qint64 reclaimed = 0;
    Batch batch;
    if (parsed.has(u"all"_s)) {
        for (const QString &reference : store.section(u"images"_s).keys()) {
            if (!used.contains(reference))
                batch.names.append(reference);
        }
    }
    batch.act = [&](const QString &reference) {
        const QString digest = imageEntry(store, reference).value(u"digest"_s).toString();
        reclaimed += removeImage(store, reference);
        return BatchStep{"untagged " + reference.toUtf8() + "\ndeleted " + digest.toUtf8() + '\n', {}};
    };
    batch.afterOutput = [&](const QByteArray &) { printReclaimed(reclaimed); };
    runBatch(store, batch);
}

} // namespace sim
