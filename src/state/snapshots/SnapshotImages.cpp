#include "state/snapshots/SnapshotImages.h"

#include "json/JSONReaders.h"
#include "json/JSONValue.h"

#include <QFile>
#include <QMap>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// A reference table or an index is a few kilobytes; a larger file is not one of them, and
// reading it would hold up the list.
constexpr qint64 largestDescriptorFile = 4 * 1024 * 1024;

JSONObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestDescriptorFile)
        return {};
    const std::optional<QJsonDocument> document = parseJSONDocument(file.readAll());
    return document ? document->object() : JSONObject();
}

// The hex of "sha256:<hex>"; empty for anything else, so no digest reaches outside the folder.
QString sha256Hex(const JSONObject &descriptor)
{
    const QString digest = firstText(descriptor, {u"digest"}).value_or(QString());
    const QString hex = digest.startsWith(u"sha256:"_s) ? digest.mid(7) : QString();
    const bool plain = hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](QChar c) {
                           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
                       });
    return plain ? hex : QString();
}

QString platformText(const JSONObject &descriptor)
{
    const JSONObject platform = objectMember(descriptor, u"platform");
    QStringList parts;
    for (const QStringView key : {u"os", u"architecture", u"variant"})
        if (const auto part = firstText(platform, {key}); part && !part->isEmpty())
            parts.append(*part);
    return parts.join(u'/');
}

QString imageLabel(const QString &reference, const JSONObject &manifest)
{
    const QString platform = platformText(manifest);
    return platform.isEmpty() ? reference : reference + u" ("_s + platform + u')';
}

} // namespace

QHash<QString, QString> snapshotImageNames(const QString &dataFolder)
{
    if (dataFolder.isEmpty())
        return {};
    const QString blobs = dataFolder + u"/content/blobs/sha256/"_s;
    QMap<QString, QStringList> labels; // by manifest hex
    const JSONObject table = readObject(dataFolder + u"/state.json"_s);
    for (auto it = table.begin(); it != table.end(); ++it) {
        const JSONObject descriptor = it.value().toObject();
        const QString hex = sha256Hex(descriptor);
        if (hex.isEmpty())
            continue;
        const JSONObject index = readObject(blobs + hex);
        if (!index.contains(u"manifests"_s)) {
            // An image without an index: the descriptor is its one manifest.
            labels[hex].append(imageLabel(it.key(), descriptor));
            continue;
        }
        for (const JSONObject &manifest : jsonObjects(arrayMember(index, u"manifests")))
            if (const QString manifestHex = sha256Hex(manifest); !manifestHex.isEmpty())
                labels[manifestHex].append(imageLabel(it.key(), manifest));
    }
    QHash<QString, QString> names;
    for (auto it = labels.begin(); it != labels.end(); ++it) {
        QStringList sorted = it.value();
        sorted.sort();
        sorted.removeDuplicates();
        names.insert(it.key(), sorted.join(u", "_s));
    }
    return names;
}

} // namespace moorline
