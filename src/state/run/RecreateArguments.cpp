#include "state/run/RecreateArguments.h"

#include "state/run/HomePaths.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QString defaultRuntime = u"container-runtime-linux"_s;
constexpr int defaultMtu = 1280;

// "source:destination[:options]" for -v.
QString volumeText(const QString &source, const ContainerMount &mount)
{
    QString text = source + u':' + mount.destination;
    if (!mount.options.isEmpty())
        text += u':' + mount.options.join(u',');
    return text;
}

QStringList mountOption(const QString &type, const ContainerMount &mount)
{
    const QStringList directives =
        QStringList{u"type="_s + type, u"target="_s + mount.destination} + mount.options;
    return {u"--mount"_s, directives.join(u',')};
}

// The mount options grouped as the tool stores them: --tmpfs, then -v, then --mount.
QStringList mountArguments(const QList<ContainerMount> &mounts)
{
    QStringList tmpfs;
    QStringList volumes;
    QStringList mountOptions;
    for (const ContainerMount &mount : mounts) {
        switch (mount.kind) {
        case MountKind::Tmpfs:
            // --tmpfs stores the source "tmpfs"; --mount an empty one and the options.
            if (mount.source.isEmpty() || !mount.options.isEmpty())
                mountOptions << mountOption(u"tmpfs"_s, mount);
            else
                tmpfs << u"--tmpfs"_s << mount.destination;
            break;
        case MountKind::Bind:
            volumes << u"-v"_s << volumeText(expandHome(mount.source), mount);
            break;
        case MountKind::Volume:
            if (!mount.volumeName.isEmpty())
                volumes << u"-v"_s << volumeText(mount.volumeName, mount);
            else if (mount.options.isEmpty())
                volumes << u"-v"_s << mount.destination; // a new anonymous volume
            else
                mountOptions << mountOption(u"volume"_s, mount);
            break;
        case MountKind::Other:
            break;
        }
    }
    return tmpfs + volumes + mountOptions;
}

// --user, or --uid with --gid; a supplementary group is what --gid alone stores, beside the
// image's own user.
QStringList userArguments(const ContainerSettings &settings)
{
    if (!settings.supplementalGroups.isEmpty())
        return {u"--gid"_s, QString::number(settings.supplementalGroups.first())};
    if (!settings.user.text.isEmpty())
        return {u"--user"_s, settings.user.text};
    if (settings.user.uid && settings.user.gid)
        return {u"--uid"_s, QString::number(*settings.user.uid), u"--gid"_s,
                QString::number(*settings.user.gid)};
    return {};
}

QString networkText(const NetworkAttachment &attachment)
{
    QString text = attachment.network;
    if (!attachment.macAddress.isEmpty())
        text += u",mac="_s + attachment.macAddress;
    if (attachment.mtu > 0 && attachment.mtu != defaultMtu)
        text += u",mtu="_s + QString::number(attachment.mtu);
    return text;
}

// Nothing for the tool's own default (one "default" attachment); "none" for no network.
QStringList networkArguments(const std::optional<QList<NetworkAttachment>> &networks)
{
    if (!networks)
        return {};
    if (networks->isEmpty())
        return {u"--network"_s, u"none"_s};
    if (networks->size() == 1 && networkText(networks->first()) == u"default")
        return {};
    QStringList args;
    for (const NetworkAttachment &attachment : *networks)
        args << u"--network"_s << networkText(attachment);
    return args;
}

QStringList dnsArguments(const std::optional<DnsSettings> &dns)
{
    if (!dns)
        return {u"--no-dns"_s};
    QStringList args;
    for (const QString &server : dns->nameservers)
        args << u"--dns"_s << server;
    if (!dns->domain.isEmpty())
        args << u"--dns-domain"_s << dns->domain;
    for (const QString &domain : dns->searchDomains)
        args << u"--dns-search"_s << domain;
    for (const QString &option : dns->options)
        args << u"--dns-option"_s << option;
    return args;
}

// The tool stores a variant only for --platform; plain --os/--arch otherwise. Linux on arm64
// is the tool's default.
QStringList platformArguments(const ContainerSettings &settings)
{
    if (!settings.variant.isEmpty())
        return {u"--platform"_s, settings.os + u'/' + settings.architecture + u'/' + settings.variant};
    QStringList args;
    if (!settings.os.isEmpty() && settings.os != u"linux")
        args << u"--os"_s << settings.os;
    if (!settings.architecture.isEmpty() && settings.architecture != u"arm64")
        args << u"--arch"_s << settings.architecture;
    return args;
}

QStringList repeated(const QString &option, const QStringList &values)
{
    QStringList args;
    for (const QString &value : values)
        args << option << value;
    return args;
}

QStringList processArguments(const ContainerSettings &settings)
{
    QStringList args = repeated(u"-e"_s, settings.environment);
    if (!settings.workingDirectory.isEmpty())
        args << u"-w"_s << settings.workingDirectory;
    args << userArguments(settings);
    if (settings.terminal)
        args << u"-t"_s;
    for (const ProcessLimit &limit : settings.limits)
        args << u"--ulimit"_s << limit.type + u'=' + limit.soft + u':' + limit.hard;
    return args;
}

QStringList managementArguments(const ContainerSettings &settings)
{
    QStringList args;
    for (auto it = settings.labels.constBegin(); it != settings.labels.constEnd(); ++it)
        args << u"-l"_s << (it.value().isEmpty() ? it.key() : it.key() + u'=' + it.value());
    args << networkArguments(settings.networks) << dnsArguments(settings.dns) << platformArguments(settings);
    const std::pair<bool, QString> switches[] = {{settings.readOnlyRoot, u"--read-only"_s},
                                                 {settings.init, u"--init"_s},
                                                 {settings.rosetta, u"--rosetta"_s},
                                                 {settings.ssh, u"--ssh"_s},
                                                 {settings.virtualization, u"--virtualization"_s}};
    for (const auto &[on, option] : switches) {
        if (on)
            args << option;
    }
    if (!settings.runtime.isEmpty() && settings.runtime != defaultRuntime)
        args << u"--runtime"_s << settings.runtime;
    args << repeated(u"--cap-add"_s, settings.capAdd) << repeated(u"--cap-drop"_s, settings.capDrop);
    if (!settings.shmSize.isEmpty())
        args << u"--shm-size"_s << settings.shmSize;
    for (const PublishedSocket &socket : settings.sockets)
        args << u"--publish-socket"_s << socket.hostPath + u':' + socket.containerPath;
    // The tool stores its defaults plus the paths given; NONE first clears them, so the stored
    // list comes back as it is (an empty one too).
    if (settings.maskedPaths)
        args << repeated(u"--masked-path"_s, QStringList{u"NONE"_s} + *settings.maskedPaths);
    if (settings.readOnlyPaths)
        args << repeated(u"--read-only-path"_s, QStringList{u"NONE"_s} + *settings.readOnlyPaths);
    if (settings.autoRemove)
        args << u"--rm"_s;
    if (!settings.kernel.isEmpty())
        args << u"--kernel"_s << settings.kernel;
    return args;
}

} // namespace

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

QStringList containerOptions(const ContainerSettings &settings)
{
    QStringList args{u"--name"_s, settings.name};
    if (const QString cpus = settings.cpus.trimmed(); !cpus.isEmpty())
        args << u"--cpus"_s << cpus;
    if (const QString memory = settings.memory.trimmed(); !memory.isEmpty())
        args << u"--memory"_s << memory;
    if (!settings.process.executable.isEmpty())
        args << u"--entrypoint"_s << settings.process.executable;
    for (const PublishedPort &port : settings.ports)
        args << u"-p"_s << publishText(port);
    args << mountArguments(settings.mounts) << processArguments(settings) << managementArguments(settings);
    args << settings.image << settings.process.arguments;
    return args;
}

QStringList recreateArguments(const ContainerSettings &settings)
{
    return QStringList{u"run"_s, u"-d"_s} + containerOptions(settings);
}

QStringList createArguments(const ContainerSettings &settings)
{
    return QStringList{u"create"_s} + containerOptions(settings);
}

QStringList recreateHostFolders(const ContainerSettings &settings)
{
    QStringList folders;
    for (const ContainerMount &mount : settings.mounts) {
        const QString path = expandHome(mount.source);
        if (mount.kind == MountKind::Bind && mount.destination != entrypointScriptContainerPath &&
            path.startsWith(u'/'))
            folders.append(path);
    }
    return folders;
}

ContainerSettings duplicateSettings(ContainerSettings settings, const QString &name)
{
    settings.name = name;
    for (ContainerMount &mount : settings.mounts) {
        if (mount.kind == MountKind::Volume && isAnonymousVolumeName(mount.volumeName)) {
            mount.volumeName.clear();
            mount.source.clear();
        }
    }
    if (settings.networks) {
        for (NetworkAttachment &attachment : *settings.networks)
            attachment.macAddress.clear();
    }
    return settings;
}

ContainerSettings settingsForCheck(ContainerSettings settings, const QString &name)
{
    settings.name = name;
    for (ContainerMount &mount : settings.mounts) {
        if (mount.kind == MountKind::Volume && mount.volumeName.isEmpty()) {
            mount.kind = MountKind::Tmpfs;
            mount.source = u"tmpfs"_s;
            mount.options.clear();
        }
    }
    return settings;
}

ContainerSettings socketsForCheck(ContainerSettings settings, const QList<PublishedSocket> &own,
                                  const QString &folder)
{
    int count = 0;
    for (PublishedSocket &socket : settings.sockets) {
        const bool owned = std::any_of(own.cbegin(), own.cend(), [&socket](const PublishedSocket &mine) {
            return mine.hostPath == socket.hostPath;
        });
        if (owned)
            socket.hostPath = folder + u"/socket-"_s + QString::number(++count) + u".sock"_s;
    }
    return settings;
}

} // namespace moorline
