#include "ContainerView.h"

#include "Catalog.h"
#include "RootDisk.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace sim {

QString cleanPath(const QString &path, const QString &cwd)
{
    QString p = path.startsWith(u'/') ? path : cwd + u'/' + path;
    QStringList parts;
    for (const QString &part : p.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"."_s)
            continue;
        if (part == u".."_s) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return u'/' + parts.join(u'/');
}

bool isUnder(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

QString fileText(const ContainerView &view, const QString &path)
{
    const QString host = mountedHostFile(*view.record, path);
    if (!host.isNull()) {
        QFile file(host);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
        return {};
    }
    if (view.store) {
        const QString written = rootDiskFile(*view.store, view.record->id(), path);
        if (!written.isNull())
            return written;
    }
    return imageFile(view.image, path);
}

bool isFile(const ContainerView &view, const QString &path)
{
    const QString host = mountedHostFile(*view.record, path);
    if (!host.isNull())
        return QFileInfo(host).isFile();
    return !fileText(view, path).isNull();
}

bool isDirectory(const ContainerView &view, const QString &path)
{
    if (isFile(view, path))
        return false;
    static const QStringList standard{
        u"/"_s,    u"/bin"_s,  u"/etc"_s,       u"/tmp"_s,           u"/usr"_s,
        u"/var"_s, u"/root"_s, u"/usr/local"_s, u"/usr/local/bin"_s, u"/home"_s};
    if (standard.contains(path) || path == view.workingDirectory)
        return true;
    for (const MountRecord &mount : view.record->mounts()) {
        if (isUnder(mount.destination(), path))
            return true;
    }
    const QJsonObject owners = view.image.value(u"owners"_s).toObject();
    for (auto it = owners.begin(); it != owners.end(); ++it) {
        if (isUnder(it.key(), path))
            return true;
    }
    const QJsonObject files = view.image.value(u"files"_s).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it.key().startsWith(path + u'/'))
            return true;
    }
    return false;
}

QString ownerOf(const ContainerView &view, const QString &path)
{
    const QJsonObject ownership = view.record->ownership();
    if (ownership.contains(path))
        return ownership.value(path).toString();
    for (const MountRecord &mount : view.record->mounts()) {
        if (mount.destination() != path)
            continue;
        if (mount.isVolume()) {
            const QString owner = volumeOwner(*view.store, mount.volumeName());
            return owner.isEmpty() ? u"0:0"_s : owner;
        }
        if (mount.isBind()) {
            const QFileInfo host(mount.source());
            return u"%1:%2"_s.arg(host.ownerId()).arg(host.groupId());
        }
        return u"0:0"_s;
    }
    const QJsonObject owners = view.image.value(u"owners"_s).toObject();
    if (owners.contains(path))
        return owners.value(path).toString();
    return u"0:0"_s;
}

bool isOnBindMount(const ContainerRecord &record, const QString &path, bool recursive)
{
    for (const MountRecord &mount : record.mounts()) {
        if (!mount.isBind())
            continue;
        const QString destination = mount.destination();
        if (isUnder(path, destination) || (recursive && isUnder(destination, path)))
            return true;
    }
    return false;
}

QString mountedHostFile(const ContainerRecord &record, const QString &containerPath)
{
    for (const MountRecord &mount : record.mounts()) {
        if (mount.destination() == containerPath && mount.isBind()) {
            const QString source = mount.source();
            if (QFileInfo(source).isFile())
                return source;
        }
    }
    return {};
}

} // namespace sim
