/*
 * Recovers two settings from the folder the tool keeps for a container, auto-remove and a custom
 * kernel, and copies such a kernel out of that folder so that it no longer depends on it.
 * withContainerFolder is the way in; it hands the reading, comparing, hashing and copying to a
 * worker thread and awaits the result. Missing or malformed settings files fall back to plain
 * defaults, while a kernel that cannot be kept is reported as text in the result.
 */
#include "state/run/ContainerFolder.h"

#include "platform/Folders.h"
#include "state/system/KernelRelease.h"
#include "json/JSONValue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// A missing, unreadable or malformed file looks like an empty object, so callers only deal with
// absent members.
JSONObject jsonFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto document = parseJSONDocument(file.readAll());
    return document && document->isObject() ? document->object() : JSONObject();
}

// kernel.json's "path": a file URL as the tool's encoder writes it ({"relative": "file:///…"}),
// or a plain path.
QString kernelPath(const JSONObject &kernel)
{
    const QJsonValue path = kernel.value(u"path");
    const QString text = path.isObject() ? path.toObject().value(u"relative").toString() : path.toString();
    const QUrl url(text);
    if (url.isLocalFile())
        return url.toLocalFile();
    return text.startsWith(u'/') ? text : QString();
}

bool sameContent(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) ||
        !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!first.atEnd()) {
        if (first.read(chunk) != second.read(chunk))
            return false;
    }
    return true;
}

bool isInside(const QString &path, const QString &folder)
{
    // The closing slash keeps "/c/web2/kernel" from counting as inside "/c/web".
    const QString cleanFolder = QDir::cleanPath(folder) + u'/';
    return QDir::cleanPath(path).startsWith(cleanFolder);
}

} // namespace

ContainerFolderSettings readContainerFolder(const QString &folder, const QString &defaultKernel)
{
    ContainerFolderSettings settings;
    const QJsonValue autoRemove = jsonFile(folder + u"/options.json"_s).value(u"autoRemove");
    settings.autoRemove = autoRemove.isBool() && autoRemove.toBool();
    QString kernel = kernelPath(jsonFile(folder + u"/kernel.json"_s));
    if (kernel.isEmpty() || !QFileInfo(kernel).isFile())
        kernel = folder + u"/kernel.bin"_s;
    if (!QFileInfo(kernel).isFile())
        return settings; // no kernel the tool could boot: nothing to give back
    // Without a known default there is nothing to compare with, and the kernel counts as custom.
    if (defaultKernel.isEmpty() || !sameContent(kernel, defaultKernel))
        settings.customKernel = QDir::cleanPath(kernel);
    return settings;
}

KeptKernel keepKernel(const QString &kernel, const QString &containerFolder, const QString &keepFolder)
{
    if (!isInside(kernel, containerFolder))
        return {kernel, {}};
    QFile source(kernel);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!source.open(QIODevice::ReadOnly) || !hash.addData(&source))
        return {{}, u"Could not read the kernel "_s + kernel + u": "_s + source.errorString()};
    // The name comes from the content, 16 hex digits being the first 64 bits of the hash, so
    // containers with the same kernel share one copy.
    const QString kept = keepFolder + u"/kernel-"_s + QString::fromLatin1(hash.result().toHex().left(16));
    // An equal size is the test for a finished copy; a shorter one left by an interrupted copy is
    // made again.
    if (QFileInfo(kept).isFile() && QFileInfo(kept).size() == source.size())
        return {kept, {}};
    if (!QDir().mkpath(keepFolder))
        return {{}, u"Could not create the folder "_s + keepFolder + u'.'};
    // QFile::copy does not overwrite, so a leftover has to go first.
    QFile::remove(kept);
    if (!QFile::copy(kernel, kept))
        return {{}, u"Could not copy the kernel "_s + kernel + u" to "_s + kept + u'.'};
    return {kept, {}};
}

namespace {

FolderReading readFolder(ContainerSettings settings, const QString &id, const QString &data,
                         const QString &moorline)
{
    FolderReading reading;
    // An empty id or one with a slash would name another folder; the settings then pass through
    // unchanged and without an error.
    if (!data.isEmpty() && !id.isEmpty() && !id.contains(u'/')) {
        const QString folder = data + u"/containers/"_s + id;
        const ContainerFolderSettings stored =
            readContainerFolder(folder, toolDefaultKernel(data).value_or(QString()));
        settings.autoRemove = stored.autoRemove;
        if (!stored.customKernel.isEmpty()) {
            const KeptKernel kept =
                keepKernel(stored.customKernel, folder, moorline + u"/container-kernels"_s);
            // On failure the path is empty, so the kernel is cleared and the error tells why.
            settings.kernel = kept.path;
            reading.error = kept.error;
        }
    }
    reading.settings = std::move(settings);
    return reading;
}

QFuture<FolderReading> startReading(const ContainerSettings &settings, const QString &id)
{
    // Both folders are looked up before the worker starts, and it gets its own copies of the
    // arguments.
    return QtConcurrent::run(&readFolder, settings, id, containerDataDirectory(), moorlineDataDirectory());
}

} // namespace

QCoro::Task<FolderReading> withContainerFolder(ContainerSettings settings, QString id)
{
    const FolderReading reading = co_await startReading(settings, id);
    co_return reading;
}

} // namespace moorline
