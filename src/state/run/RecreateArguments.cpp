#include "state/run/RecreateArguments.h"

#include "records/ContainerReaders.h"
#include "state/run/HomePaths.h"

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// "[address:]host:container[/udp]", with "a-b" ranges for an entry that covers several ports.
QString publishText(const PublishedPort &port)
{
    const auto range = [&port](const QString &first) {
        bool whole = false;
        const int start = first.toInt(&whole);
        if (port.count <= 1 || !whole)
            return first;
        return first + u'-' + QString::number(start + port.count - 1);
    };
    QString text = range(port.hostPort) + u':' + range(port.containerPort);
    if (!port.hostAddress.isEmpty() && port.hostAddress != u"0.0.0.0") {
        const bool ipv6 = port.hostAddress.contains(u':');
        text = (ipv6 ? u'[' + port.hostAddress + u']' : port.hostAddress) + u':' + text;
    }
    if (!port.protocol.isEmpty() && port.protocol != u"tcp")
        text += u'/' + port.protocol;
    return text;
}

// "source:destination[:options]" for -v.
QString volumeText(const QString &source, const ContainerMount &mount)
{
    QString text = source + u':' + mount.destination;
    if (!mount.options.isEmpty())
        text += u':' + mount.options.join(u',');
    return text;
}

// The mount options, tmpfs ones first as the tool orders them.
QStringList mountArguments(const JSONObject &record)
{
    QStringList tmpfs;
    QStringList volumes;
    for (const ContainerMount &mount : containerMounts(record)) {
        switch (mount.kind) {
        case MountKind::Tmpfs:
            if (mount.options.isEmpty())
                tmpfs << u"--tmpfs"_s << mount.destination;
            else
                tmpfs << u"--mount"_s
                      << (QStringList{u"type=tmpfs"_s, u"target="_s + mount.destination} + mount.options)
                             .join(u',');
            break;
        case MountKind::Bind:
            volumes << u"-v"_s << volumeText(expandHome(mount.source), mount);
            break;
        case MountKind::Volume:
            if (!mount.volumeName.isEmpty())
                volumes << u"-v"_s << volumeText(mount.volumeName, mount);
            break;
        case MountKind::Other:
            break;
        }
    }
    return tmpfs + volumes;
}

} // namespace

QStringList recreateArguments(const QString &image, const QString &name, const JSONObject &record,
                              const QString &cpus, const QString &memory)
{
    QStringList args{u"run"_s, u"-d"_s, u"--name"_s, name};
    if (const QString trimmed = cpus.trimmed(); !trimmed.isEmpty())
        args << u"--cpus"_s << trimmed;
    if (const QString trimmed = memory.trimmed(); !trimmed.isEmpty())
        args << u"--memory"_s << trimmed;
    const ContainerProcess process = containerProcess(record);
    if (!process.executable.isEmpty())
        args << u"--entrypoint"_s << process.executable;
    for (const PublishedPort &port : containerPublishedPorts(record))
        args << u"-p"_s << publishText(port);
    args << mountArguments(record);
    for (const RunEnvVar &variable : containerEnvironment(record))
        args << u"-e"_s << variable.key + u'=' + variable.value;
    args << image << process.arguments;
    return args;
}

QStringList recreateHostFolders(const JSONObject &record)
{
    QStringList folders;
    for (const ContainerMount &mount : containerMounts(record)) {
        const QString path = expandHome(mount.source);
        if (mount.kind == MountKind::Bind && mount.destination != entrypointScriptContainerPath &&
            path.startsWith(u'/'))
            folders.append(path);
    }
    return folders;
}

} // namespace moorline
