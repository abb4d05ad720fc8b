#include "state/run/RecreatePlan.h"

#include "state/run/RecreateArguments.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

bool isWildcard(const QString &address)
{
    return address.isEmpty() || address == u"0.0.0.0" || address == u"::" || address == u"[::]";
}

QString protocolOf(const PublishedPort &port)
{
    return port.protocol.isEmpty() ? u"tcp"_s : port.protocol.toLower();
}

bool clashes(const PublishedPort &port, int first, const PublishedPort &other)
{
    bool known = false;
    const int otherFirst = other.hostPort.toInt(&known);
    if (!known || protocolOf(port) != protocolOf(other))
        return false;
    if (!isWildcard(port.hostAddress) && !isWildcard(other.hostAddress) &&
        port.hostAddress != other.hostAddress)
        return false;
    return first < otherFirst + std::max(1, other.count) && otherFirst < first + std::max(1, port.count);
}

bool clashesWithAny(const PublishedPort &port, int first, const QList<PublishedPort> &taken)
{
    for (const PublishedPort &other : taken) {
        if (clashes(port, first, other))
            return true;
    }
    return false;
}

} // namespace

QStringList missingHostFolders(const ContainerSettings &settings)
{
    QStringList missing;
    for (const QString &folder : recreateHostFolders(settings)) {
        const QFileInfo info(folder);
        if (!info.exists() && !info.isSymLink() && !missing.contains(folder))
            missing.append(folder);
    }
    return missing;
}

QString missingFoldersQuestion(const QStringList &folders)
{
    if (folders.size() == 1)
        return u"The host folder "_s + folders.first() +
               u" does not exist. Create it (empty) for the bind mount, or go back and correct the path?"_s;
    return u"These host folders do not exist: "_s + folders.join(u", "_s) +
           u". Create them (empty) for the bind mounts, or go back and correct the paths?"_s;
}

QString referenceByDigest(const QString &reference, const QString &digest)
{
    QString repository = reference.section(u'@', 0, 0);
    const qsizetype colon = repository.lastIndexOf(u':');
    if (colon > repository.lastIndexOf(u'/'))
        repository.truncate(colon);
    return repository + u'@' + digest;
}

std::optional<QString> exportFileProblem(const QString &path)
{
    if (!path.startsWith(u'/'))
        return u"The copy of the container's files needs a full path (beginning with / or ~): "_s + path;
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return u"A file already exists at "_s + path + u"; choose another name for the copy."_s;
    if (!info.dir().exists())
        return u"The folder "_s + info.path() + u" does not exist; choose another place for the copy."_s;
    return std::nullopt;
}

QList<PublishedPort> withFreeHostPorts(QList<PublishedPort> ports, const QList<PublishedPort> &taken)
{
    QList<PublishedPort> used = taken;
    for (PublishedPort &port : ports) {
        bool known = false;
        int first = port.hostPort.toInt(&known);
        if (!known)
            continue;
        const int count = std::max(1, port.count);
        while (clashesWithAny(port, first, used) && first + count - 1 < 65535)
            ++first;
        if (!clashesWithAny(port, first, used))
            port.hostPort = QString::number(first);
        used.append(port);
    }
    return ports;
}

} // namespace moorline
