// image list, delete, inspect and prune (pull: ImagePull.cpp).

#include "ArgParser.h"
#include "Builder.h"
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
#include <QSet>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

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
    forgetImageIndex(store, reference);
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

void cmdImageList(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container image list"_s,
        u"container image list [--format <format>] [--quiet] [--verbose] [--debug]"_s,
        {formatFlag(), flag(u"quiet"_s, {u"-q"_s, u"--quiet"_s}),
         flag(u"verbose"_s, {u"-v"_s, u"--verbose"_s})}};
    const ParsedArgs parsed = parseArgs(spec, args);
    const QString format = formatOption(parsed, spec);
    if (parsed.has(u"quiet"_s) && parsed.has(u"verbose"_s))
        failSpecUsage(spec, u"Cannot use flag --quiet and --verbose together"_s);
    requireService(store, false);
    QStringList references = store.section(u"images"_s).keys();
    references.removeAll(QString::fromLatin1(builderImage)); // the tool hides the builder's image
    std::sort(references.begin(), references.end());
    if (parsed.has(u"quiet"_s) && format == u"table"_s) {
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

void cmdImageDelete(StateStore &store, const QStringList &args)
{
    static const CommandSpec spec{
        u"container image delete"_s,
        u"container image delete [--all] [--force] [--debug] [<images> ...]"_s,
        {flag(u"all"_s, {u"-a"_s, u"--all"_s}), flag(u"force"_s, {u"-f"_s, u"--force"_s})},
        {{u"images"_s, false, true}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requireNamesOrAll(parsed, spec, u"images"_s);
    requireService(store, true);
    qint64 reclaimed = 0;
    Batch batch;
    batch.names = namesOrAll(parsed, [&] { return store.section(u"images"_s).keys(); });
    batch.act = [&](const QString &name) {
        const QString reference = findLocalImage(store, name);
        if (reference.isEmpty()) // --force passes over names that are not there
            return parsed.has(u"force"_s) ? BatchStep{} : BatchStep::failed(quoted(name));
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
    static const CommandSpec spec{u"container image inspect"_s,
                                  u"container image inspect [--debug] <images> ..."_s,
                                  {},
                                  {{u"images"_s, true, true}}};
    const ParsedArgs parsed = parseArgs(spec, args);
    requireService(store, false);
    const auto find = [&](const QString &name) {
        const QString reference = findLocalImage(store, name);
        return reference.isEmpty() ? QJsonObject() : imageResource(store, reference);
    };
    printFoundOrFail(store, parsed.positionals(), find, u"image"_s, true);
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
    // Without --all only the images without a tag (pulled by digest) go.
    QStringList candidates;
    for (const QString &reference : store.section(u"images"_s).keys()) {
        const bool untagged = splitNameTag(denormalizeReference(reference)).second.startsWith(u"sha256:"_s);
        if (parsed.has(u"all"_s) ? !used.contains(reference) : untagged)
            candidates.append(reference);
    }
    qint64 reclaimed = 0;
    QStringList untaggedLines;
    QStringList deletedLines;
    for (const QString &reference : std::as_const(candidates)) {
        const QJsonObject entry = imageEntry(store, reference);
        untaggedLines.append(u"untagged "_s + reference);
        deletedLines.append(u"deleted "_s + entry.value(u"digest"_s).toString());
        for (const QJsonValue &p : store.record(u"images"_s, reference).value(u"platforms"_s).toArray())
            deletedLines.append(u"deleted "_s + manifestDigest(reference, p.toString()));
        reclaimed += removeImage(store, reference);
    }
    store.save();
    writeLines(untaggedLines + deletedLines);
    printReclaimed(reclaimed);
}

} // namespace sim
