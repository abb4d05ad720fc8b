/*
 * Stores a container's files as one JSON object per container and turns that object into a tar
 * archive on request. Reads and writes both go through readDisk and writeDisk, which handle the
 * whole object at once, so nothing is cached between calls and the file on disk is the sole state.
 * The paths used as keys are absolute, and tarEntry relies on that when it makes entry names.
 */
#include "RootDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

QJsonObject readDisk(const StateStore &store, const QString &id)
{
    QFile file(rootDiskPath(store, id));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing, unreadable or unparsable disk gives an empty object, so callers see it as a disk
    // without files.
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeDisk(const StateStore &store, const QString &id, const QJsonObject &files)
{
    QDir().mkpath(QFileInfo(rootDiskPath(store, id)).path());
    QFile file(rootDiskPath(store, id));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(files).toJson(QJsonDocument::Compact));
}

// A field of a tar header: an octal number, zero-padded, ended by NUL.
void putOctal(QByteArray &header, int offset, int width, qint64 value)
{
    // One byte of the width stays untouched for the terminator. With width 8, 0644 becomes
    // "0000644" and the zero already in the header ends it.
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    header.replace(offset, width - 1, digits.right(width - 1));
}

QByteArray tarEntry(const QString &path, const QByteArray &data)
{
    QByteArray header(512, '\0');
    // The leading slash is dropped, and 99 bytes leave a NUL in the 100-byte name field.
    const QByteArray name = path.mid(1).toUtf8().left(99);
    header.replace(0, name.size(), name);
    putOctal(header, 100, 8, 0644);
    putOctal(header, 108, 8, 0);
    putOctal(header, 116, 8, 0);
    putOctal(header, 124, 12, data.size());
    putOctal(header, 136, 12, 0);
    header[156] = '0';
    header.replace(257, 6, QByteArray("ustar\0", 6));
    header.replace(263, 2, "00");
    // The checksum is counted with its own field as blanks.
    header.replace(148, 8, QByteArray(8, ' '));
    int sum = 0;
    for (const char c : std::as_const(header))
        sum += static_cast<unsigned char>(c);
    // Width 7 writes six digits, so the last two bytes of the field keep their blanks.
    putOctal(header, 148, 7, sum);
    QByteArray entry = header + data;
    // The outer remainder avoids a needless block: 700 bytes get 324 of padding, 512 bytes get
    // none.
    entry.append(QByteArray((512 - data.size() % 512) % 512, '\0'));
    return entry;
}

} // namespace

QString rootDiskPath(const StateStore &store, const QString &id)
{
    return store.path(u"containers/"_s + id + u"/rootfs.ext4"_s);
}

void ensureRootDisk(const StateStore &store, const QString &id)
{
    if (!QFileInfo::exists(rootDiskPath(store, id)))
        writeDisk(store, id, QJsonObject{{u"/etc/hostname"_s, id + u'\n'}});
}

QString rootDiskFile(const StateStore &store, const QString &id, const QString &path)
{
    const QJsonObject files = readDisk(store, id);
    return files.contains(path) ? files.value(path).toString() : QString();
}

void writeRootDiskFile(const StateStore &store, const QString &id, const QString &path, const QString &text,
                       bool append)
{
    QJsonObject files = readDisk(store, id);
    files.insert(path, (append ? files.value(path).toString() : QString()) + text);
    writeDisk(store, id, files);
}

QByteArray rootDiskArchive(const StateStore &store, const QString &id)
{
    const QJsonObject files = readDisk(store, id);
    QByteArray archive;
    for (auto it = files.begin(); it != files.end(); ++it)
        archive += tarEntry(it.key(), it.value().toString().toUtf8());
    // Two zero blocks mark the end of a tar archive.
    return archive + QByteArray(1024, '\0');
}

} // namespace sim
