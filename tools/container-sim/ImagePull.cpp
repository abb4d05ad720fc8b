// image pull, and the pull `run` and `create` do for a missing image.

#include "ArgParser.h"
#include "Catalog.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "ImageStore.h"
#include "JsonWriter.h"
#include "Registries.h"
#include "Resources.h"
#include "StateView.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace sim {

QString snapshotFolder(const StateStore &store, const QString &reference, const QString &platform)
{
    return store.path(u"snapshots/"_s + manifestDigest(reference, platform).mid(7));
}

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

// The catalog entry for a reference, or the tool's pull error. An image marked private needs a
// signed-in registry.
QJsonObject catalogEntryOrFail(const StateStore &store, const QString &reference)
{
    const QJsonObject entry = Catalog::instance().find(reference);
    const QString host = registryHost(reference);
    const QString rest = reference.section(u'/', 1);
    const auto [repository, tag] = splitNameTag(rest);
    const bool local = host.startsWith(u"localhost"_s) || host.startsWith(u"127."_s);
    const QString url =
        u"%1://%2/v2/%3/manifests/%4"_s.arg(local ? u"http"_s : u"https"_s, host, repository, tag);
    if (!entry.isEmpty() && (!entry.value(u"private"_s).toBool() || isSignedIn(store, host)))
        return entry;
    if (!entry.isEmpty())
        fail(u"unauthorized: \"HTTP request to %1 failed with response: 401 Unauthorized. Reason: Unknown\""_s
                 .arg(url));
    fail(u"unknown: \"HTTP request to %1 failed with response: 404 Not Found. Reason: Unknown\""_s.arg(url));
}

} // namespace

void storeImage(StateStore &store, const QJsonObject &entry, const QStringList &platforms)
{
    const QString reference = entry.value(u"reference"_s).toString();
    store.putRecord(u"images"_s, reference,
                    QJsonObject{{u"platforms"_s, QJsonArray::fromStringList(platforms)},
                                {u"pulledAt"_s, isoDate(nowUtc())}});
    // The registry's credentials stay in the catalog: the state never holds a password.
    QJsonObject kept = entry;
    kept.remove(u"username"_s);
    kept.remove(u"password"_s);
    store.putRecord(u"imageData"_s, reference, kept);
    recordImageIndex(store, kept);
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

// A reference by digest names what the registry still serves under it: the image a container
// of the same repository was made from, when it has that digest; empty otherwise.
QJsonObject entryByDigest(const StateStore &store, const QString &reference)
{
    const QString repository = reference.section(u'@', 0, 0);
    const QString digest = reference.section(u'@', 1);
    for (const ContainerRecord &container : containersInOrder(store)) {
        const QJsonObject image = container.configuration().value(u"image"_s).toObject();
        const QString used = image.value(u"reference"_s).toString();
        if (image.value(u"descriptor"_s).toObject().value(u"digest"_s).toString() != digest ||
            splitNameTag(used).first != repository)
            continue;
        QJsonObject entry = Catalog::instance().find(used);
        if (entry.isEmpty())
            entry = imageEntry(store, used);
        entry.insert(u"reference"_s, reference);
        entry.insert(u"digest"_s, digest);
        return entry;
    }
    return {};
}

QJsonObject ensureImage(StateStore &store, const QString &reference)
{
    if (store.hasRecord(u"images"_s, reference))
        return imageEntry(store, reference);
    QJsonObject entry = reference.contains(u"@sha256:"_s) ? entryByDigest(store, reference) : QJsonObject();
    if (entry.isEmpty())
        entry = catalogEntryOrFail(store, reference);
    storeImage(store, entry, {arm64Platform(entry)});
    return entry;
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
// unpacks; without drawing it takes as long.
void reportPullProgress(const QJsonObject &entry, const QStringList &platforms, bool draw)
{
    const int delay = envInt("CONTAINER_SIM_PULL_DELAY_MS", 300);
    qint64 total = 0;
    for (const QString &p : platforms)
        total += variantSize(entry, p);
    const int layers = qMax(1, static_cast<int>(entry.value(u"history"_s).toArray().size()) / 2);
    const int blobs = static_cast<int>(platforms.size()) * (layers + 2) + 1;
    int second = 0;
    const auto report = [&](const QString &line) {
        if (draw)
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
        {option(u"scheme"_s, {u"--scheme"_s}),
         choiceOption(u"progress"_s, {u"--progress"_s},
                      {u"auto"_s, u"none"_s, u"ansi"_s, u"plain"_s, u"color"_s}),
         integerOption(u"max-concurrent-downloads"_s, {u"--max-concurrent-downloads"_s}, int64Min, int64Max),
         option(u"arch"_s, {u"-a"_s, u"--arch"_s}), option(u"os"_s, {u"--os"_s}),
         option(u"platform"_s, {u"--platform"_s})},
        {{u"reference"_s}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    checkScheme(parsed);
    const QString reference = normalizeReference(parsed.positionals().first());
    if (reference.isEmpty())
        fail(u"invalid reference format: %1"_s.arg(parsed.positionals().first()));
    requireService(store, false);
    const QJsonObject entry = catalogEntryOrFail(store, reference);
    const QStringList platforms = pullPlatforms(parsed, entry, reference);
    reportPullProgress(entry, platforms, drawsPlainProgress(parsed));
    // The state is locked only now, so that a slow pull does not hold up other commands.
    requireService(store, true);
    storeImage(store, entry, platforms);
    store.save();
}

} // namespace sim
