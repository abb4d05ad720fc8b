/*
 * Turns path-like options into the JSON and host files a container needs. The socket functions
 * form a sequence: publishedSockets checks the specs and clears the host paths,
 * openPublishedSockets later binds a socket file at those paths, and closePublishedSockets removes
 * it. They share no state but the JSON array, whose hostPath field links the three. Path overrides
 * and the kernel functions are independent of that and of each other.
 */
#include "RunPaths.h"

#include "Cli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

// The runtime's own lists (containerization 0.40.1).
const QStringList defaultMaskedPaths{u"/proc/asound"_s,
                                     u"/proc/acpi"_s,
                                     u"/proc/kcore"_s,
                                     u"/proc/keys"_s,
                                     u"/proc/latency_stats"_s,
                                     u"/proc/timer_list"_s,
                                     u"/proc/timer_stats"_s,
                                     u"/proc/sched_debug"_s,
                                     u"/proc/scsi"_s,
                                     u"/sys/firmware"_s,
                                     u"/sys/devices/virtual/powercap"_s};
const QStringList defaultReadonlyPaths{u"/proc/bus"_s, u"/proc/fs"_s, u"/proc/irq"_s, u"/proc/sys"_s,
                                       u"/proc/sysrq-trigger"_s};

// lstat does not follow links, so a symbolic link that points to a socket does not count as one.
bool isSocketFile(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

QJsonArray pathOverrides(const QStringList &values, const QString &flag)
{
    QStringList paths = flag == u"masked-path"_s ? defaultMaskedPaths : defaultReadonlyPaths;
    // Mirrors the list for quick lookup; the two must be changed together, as the NONE branch and
    // the append below do.
    QSet<QString> seen(paths.cbegin(), paths.cend());
    for (const QString &value : values) {
        QString path = value.trimmed();
        if (path.toUpper() == u"NONE"_s) {
            // Order matters: "/a", "NONE", "/b/" ends as just "/b", while a NONE at the end leaves
            // an empty array.
            paths.clear();
            seen.clear();
            continue;
        }
        if (!path.startsWith(u'/'))
            fail(u"invalid path '%1' for --%2: path must be absolute, or the NONE sentinel"_s.arg(value,
                                                                                                  flag));
        // The size test keeps "/" itself from becoming empty.
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        // Compared after trimming, so "/proc/bus/" does not repeat the default "/proc/bus".
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    }
    return QJsonArray::fromStringList(paths);
}

QJsonArray publishedSockets(const QStringList &specs)
{
    QJsonArray sockets;
    for (const QString &spec : specs) {
        const QStringList parts = spec.split(u':', Qt::SkipEmptyParts);
        if (parts.size() != 2)
            fail(u"invalid publish-socket format %1. Expected: host_path:container_path"_s.arg(spec));
        // Resolved against the current folder now, because the stored path is used later, when
        // that folder may differ.
        const QString host = QDir::cleanPath(QDir::current().absoluteFilePath(parts[0]));
        // This must come before the removal below, which would otherwise delete a socket that
        // another process listens on.
        if (isSocketFile(host))
            fail(u"host socket %1 already exists and may be in use"_s.arg(host));
        if (QFileInfo::exists(host))
            QFile::remove(host);
        QDir().mkpath(QFileInfo(host).path());
        sockets.append(QJsonObject{{u"containerPath"_s, parts[1]}, {u"hostPath"_s, host}});
    }
    return sockets;
}

void openPublishedSockets(const QJsonArray &sockets)
{
    for (const QJsonValue &socket : sockets) {
        const QString hostPath = socket.toObject().value(u"hostPath"_s).toString();
        const QByteArray path = QFile::encodeName(hostPath);
        sockaddr_un address{};
        // The strict length limit leaves room for a terminating NUL, which the zeroed address
        // supplies. Paths that are too long or already taken are skipped without an error, so one
        // of them does not stop the others.
        if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path) || QFileInfo::exists(hostPath))
            continue;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // The stand-in does not stay to listen: the bound name stays behind as the socket file.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            continue;
        (void)::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        ::close(fd);
    }
}

void closePublishedSockets(const QJsonArray &sockets)
{
    for (const QJsonValue &socket : sockets) {
        const QString path = socket.toObject().value(u"hostPath"_s).toString();
        // Whatever else has since taken the path is left alone, and a socket that was never opened
        // is no error.
        if (isSocketFile(path))
            QFile::remove(path);
    }
}

QString kernelSource(const QString &defaultKernel, const ParsedArgs &parsed)
{
    if (!parsed.has(u"kernel"_s))
        return defaultKernel;
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(parsed.value(u"kernel"_s)));
    // A folder is refused as well as a missing file, since isFile is false for both.
    if (!QFileInfo(path).isFile())
        fail(u"kernel file %1 does not exist"_s.arg(path));
    return path;
}

QJsonObject kernelDescription(const QString &kernelBinary, const QJsonObject &platform,
                              const QStringList &kernelArgs)
{
    // The defaults come first and the user's arguments follow in the order given.
    const QStringList arguments =
        QStringList{u"console=hvc0"_s, u"tsc=reliable"_s, u"panic=0"_s} + kernelArgs;
    return QJsonObject{
        {u"commandLine"_s, QJsonObject{{u"initArgs"_s, QJsonArray{}},
                                       {u"kernelArgs"_s, QJsonArray::fromStringList(arguments)}}},
        {u"path"_s, QJsonObject{{u"relative"_s, QUrl::fromLocalFile(kernelBinary).toString()}}},
        {u"platform"_s, QJsonObject{{u"architecture"_s, platform.value(u"architecture"_s)},
                                    {u"os"_s, platform.value(u"os"_s)}}}};
}

} // namespace sim
