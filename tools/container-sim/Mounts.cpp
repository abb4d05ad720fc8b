#include "Mounts.h"

#include "Cli.h"
#include "StateView.h"
#include "Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

const auto volumeNamePattern = u"^[A-Za-z0-9][A-Za-z0-9_.-]*$"_s;

QJsonObject volumeType(const QString &name)
{
    return QJsonObject{{u"volume"_s, QJsonObject{{u"cache"_s, QJsonObject{{u"on"_s, QJsonObject{}}}},
                                                 {u"format"_s, u"ext4"_s},
                                                 {u"name"_s, name},
                                                 {u"sync"_s, QJsonObject{{u"fsync"_s, QJsonObject{}}}}}}};
}

// A host path as the tool resolves it: against the current folder, with no "~" expansion.
QString absoluteHostPath(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QJsonArray optionList(const QString &commaList)
{
    return QJsonArray::fromStringList(commaList.split(u',', Qt::SkipEmptyParts));
}

struct MountBuilder {
    StateStore &store;
    QJsonArray mounts;
    QStringList autoCreated;

    void bind(const QString &hostPath, const QString &destination, const QJsonArray &options)
    {
        mounts.append(QJsonObject{{u"destination"_s, destination},
                                  {u"options"_s, options},
                                  {u"source"_s, hostPath},
                                  {u"type"_s, QJsonObject{{u"virtiofs"_s, QJsonObject{}}}}});
    }

    void volume(const QString &name, const QString &destination, const QJsonArray &options, bool anonymous)
    {
        if (!store.hasRecord(u"volumes"_s, name)) {
            QJsonObject labels;
            if (anonymous)
                labels.insert(u"com.apple.container.resource.anonymous"_s, u""_s);
            store.putRecord(u"volumes"_s, name, makeVolume(store, name, labels, {}, defaultVolumeSize));
            if (!anonymous)
                autoCreated.append(name);
        }
        mounts.append(QJsonObject{{u"destination"_s, destination},
                                  {u"options"_s, options},
                                  {u"source"_s, volumeImagePath(store, name)},
                                  {u"type"_s, volumeType(name)}});
    }

    void tmpfs(const QString &source, const QString &destination, const QJsonArray &options)
    {
        mounts.append(QJsonObject{{u"destination"_s, destination},
                                  {u"options"_s, options},
                                  {u"source"_s, source},
                                  {u"type"_s, QJsonObject{{u"tmpfs"_s, QJsonObject{}}}}});
    }

    // -v src:dst[:opts] | -v /dst
    void volumeSpec(const QString &spec)
    {
        QString trimmed = spec;
        while (trimmed.startsWith(u':'))
            trimmed.remove(0, 1);
        const QStringList parts = trimmed.split(u':', Qt::SkipEmptyParts);
        if (parts.size() == 1) {
            if (!parts[0].startsWith(u'/'))
                fail(u"%1 is not an absolute path"_s.arg(parts[0]));
            return volume(randomUuid(), parts[0], {}, true);
        }
        if (parts.size() != 2 && parts.size() != 3)
            fail(u"invalid volume format %1"_s.arg(spec));
        const QString &source = parts[0];
        const QJsonArray options = optionList(parts.value(2));
        if (!source.contains(u'/') && source != u"."_s && source != u".."_s) {
            if (!isValidVolumeName(source))
                fail(invalidVolumeNameText(source));
            return volume(source, parts[1], options, false);
        }
        const QString host = absoluteHostPath(source);
        if (!QFileInfo::exists(host))
            fail(u"path '%1' does not exist"_s.arg(source));
        bind(host, parts[1], options);
    }

    // --mount type=…,source=…,target=…[,readonly][,size=…][,mode=…]
    void mountSpec(const QString &spec)
    {
        QHash<QString, QString> directives{{u"type"_s, u"virtiofs"_s}};
        QJsonArray options;
        for (const QString &part : spec.split(u',', Qt::SkipEmptyParts)) {
            QString key = part.section(u'=', 0, 0);
            if (key == u"src"_s)
                key = u"source"_s;
            else if (key == u"dst"_s || key == u"target"_s)
                key = u"destination"_s;
            else if (key == u"readonly"_s)
                key = u"ro"_s;
            if (key == u"ro"_s) {
                options.append(u"ro"_s);
                continue;
            }
            if (!QStringList{u"type"_s, u"size"_s, u"mode"_s, u"source"_s, u"destination"_s}.contains(key))
                fail(u"unknown directive %1 when parsing mount %2"_s.arg(key, spec));
            if (!part.contains(u'='))
                fail(u"invalid directive format missing value %1 in %2"_s.arg(part, spec));
            directives.insert(key, part.section(u'=', 1));
        }
        const QString type =
            directives.value(u"type"_s) == u"bind"_s ? u"virtiofs"_s : directives.value(u"type"_s);
        if (type != u"virtiofs"_s && type != u"tmpfs"_s && type != u"volume"_s)
            fail(u"unsupported mount type %1"_s.arg(type));
        for (const QString &key : {u"size"_s, u"mode"_s}) {
            if (directives.contains(key) && type != u"tmpfs"_s)
                fail(u"unsupported option %1 for %2 mount"_s.arg(key, directives.value(u"type"_s)));
        }
        if (directives.contains(u"size"_s)) {
            const qint64 mib =
                static_cast<qint64>(parseSizeText(directives.value(u"size"_s)) / (1024.0 * 1024.0));
            options.append(u"size=%1"_s.arg(mib * 1024 * 1024));
        }
        if (directives.contains(u"mode"_s))
            options.append(u"mode="_s + directives.value(u"mode"_s));
        const QString destination = directives.value(u"destination"_s);
        const QString source = directives.value(u"source"_s);
        if (type == u"tmpfs"_s) {
            if (directives.contains(u"source"_s))
                fail(u"cannot specify source for tmpfs mount"_s);
            return tmpfs(QString(u""_s), destination, options);
        }
        if (destination.isEmpty())
            fail(type == u"volume"_s ? u"volume destination cannot be empty"_s
                                     : u"mount destination cannot be empty"_s);
        if (type == u"volume"_s) {
            if (!source.isEmpty() && !isValidVolumeName(source))
                fail(invalidVolumeNameText(source));
            return volume(source.isEmpty() ? randomUuid() : source, destination, options, source.isEmpty());
        }
        const QString host = absoluteHostPath(source);
        if (!QFileInfo::exists(host))
            fail(u"path '%1' does not exist"_s.arg(source));
        if (!QFileInfo(host).isDir())
            fail(u"path '%1' is not a directory"_s.arg(source));
        bind(host, destination, options);
    }
};

} // namespace

bool isValidVolumeName(const QString &name)
{
    static const QRegularExpression valid(volumeNamePattern);
    return name.size() <= 255 && valid.match(name).hasMatch();
}

QString invalidVolumeNameText(const QString &name)
{
    return u"invalid volume name '%1': must match %2"_s.arg(name, volumeNamePattern);
}

QJsonArray containerMounts(StateStore &store, const ParsedArgs &parsed, QStringList *autoCreated)
{
    MountBuilder mounts{store, {}, {}};
    QStringList tmpfsSeen;
    for (const QString &path : parsed.values(u"tmpfs"_s)) {
        if (path.isEmpty())
            fail(u"mount destination cannot be empty"_s);
        if (!path.startsWith(u'/'))
            fail(u"%1 is not an absolute path"_s.arg(path));
        if (tmpfsSeen.contains(QDir::cleanPath(path)))
            continue;
        tmpfsSeen.append(QDir::cleanPath(path));
        mounts.tmpfs(u"tmpfs"_s, path, {});
    }
    for (const QString &spec : parsed.values(u"volume"_s))
        mounts.volumeSpec(spec);
    QStringList mountSpecs = parsed.values(u"mount"_s);
    mountSpecs.removeDuplicates();
    for (const QString &spec : mountSpecs)
        mounts.mountSpec(spec);
    *autoCreated = mounts.autoCreated;
    return mounts.mounts;
}

} // namespace sim
