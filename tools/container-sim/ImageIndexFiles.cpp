// The files the tool's image store keeps beside the snapshots: the reference table (state.json:
// reference -> index descriptor) and each image's index in the content store, which names the
// platform manifests whose digests the snapshot folders carry.

#include "ImageStore.h"
#include "JsonWriter.h"
#include "Resources.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

QString referenceTablePath(const StateStore &store)
{
    return store.path(u"state.json"_s);
}

QString blobPath(const StateStore &store, const QString &digest)
{
    return store.path(u"content/blobs/sha256/"_s + digest.mid(digest.indexOf(u':') + 1));
}

QJsonObject readReferenceTable(const StateStore &store)
{
    QFile file(referenceTablePath(store));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
        file.commit();
    }
}

// Every platform of the image, whether pulled or not, as a registry's index lists them.
QByteArray indexJson(const QJsonObject &entry)
{
    const QString reference = entry.value(u"reference"_s).toString();
    const qint64 size = static_cast<qint64>(entry.value(u"size"_s).toDouble());
    QJsonArray manifests;
    for (const QJsonValue &platform : entry.value(u"platforms"_s).toArray())
        manifests.append(QJsonObject{{u"digest"_s, manifestDigest(reference, platform.toString())},
                                     {u"mediaType"_s, u"application/vnd.oci.image.manifest.v1+json"_s},
                                     {u"platform"_s, platformObject(platform.toString())},
                                     {u"size"_s, static_cast<double>(1000 + size % 1000)}});
    return writeCompactJson(QJsonObject{{u"manifests"_s, manifests},
                                        {u"mediaType"_s, u"application/vnd.oci.image.index.v1+json"_s},
                                        {u"schemaVersion"_s, 2}});
}

} // namespace

void recordImageIndex(StateStore &store, const QJsonObject &entry)
{
    const QJsonObject descriptor = indexDescriptor(entry);
    writeFile(blobPath(store, descriptor.value(u"digest"_s).toString()), indexJson(entry));
    QJsonObject table = readReferenceTable(store);
    table.insert(entry.value(u"reference"_s).toString(), descriptor);
    writeFile(referenceTablePath(store), writeCompactJson(table));
}

void forgetImageIndex(StateStore &store, const QString &reference)
{
    QJsonObject table = readReferenceTable(store);
    const QString digest = table.value(reference).toObject().value(u"digest"_s).toString();
    table.remove(reference);
    writeFile(referenceTablePath(store), writeCompactJson(table));
    for (const QJsonValue &other : std::as_const(table))
        if (other.toObject().value(u"digest"_s).toString() == digest)
            return; // another reference still names the index
    if (!digest.isEmpty())
        QFile::remove(blobPath(store, digest));
}

} // namespace sim
