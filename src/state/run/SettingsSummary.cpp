#include "state/run/SettingsSummary.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QString listText(const QStringList &list)
{
    return list.isEmpty() ? u"—"_s : list.join(u", "_s);
}

QString yesNo(bool on)
{
    return on ? u"Yes"_s : u"No"_s;
}

QString userText(const ContainerSettings &settings)
{
    QString user = settings.user.text;
    if (user.isEmpty() && settings.user.uid && settings.user.gid)
        user = QString::number(*settings.user.uid) + u':' + QString::number(*settings.user.gid);
    return user.isEmpty() ? u"The image's"_s : user;
}

QString dnsText(const std::optional<DnsSettings> &dns)
{
    if (!dns)
        return u"None (--no-dns)"_s;
    QStringList parts;
    if (!dns->nameservers.isEmpty())
        parts.append(u"servers "_s + dns->nameservers.join(u", "_s));
    if (!dns->domain.isEmpty())
        parts.append(u"domain "_s + dns->domain);
    if (!dns->searchDomains.isEmpty())
        parts.append(u"search "_s + dns->searchDomains.join(u", "_s));
    if (!dns->options.isEmpty())
        parts.append(u"options "_s + dns->options.join(u", "_s));
    return parts.isEmpty() ? u"The tool's"_s : parts.join(u"; "_s);
}

} // namespace

QList<std::pair<QString, QString>> fixedSettingsRows(const ContainerSettings &settings)
{
    QStringList limits;
    for (const ProcessLimit &limit : settings.limits)
        limits.append(limit.type + u'=' + limit.soft + u':' + limit.hard);
    QStringList groups;
    for (quint32 group : settings.supplementalGroups)
        groups.append(QString::number(group));
    QStringList sockets;
    for (const PublishedSocket &socket : settings.sockets)
        sockets.append(socket.hostPath + u" → "_s + socket.containerPath);
    QString platform = settings.os + u'/' + settings.architecture;
    if (!settings.variant.isEmpty())
        platform += u'/' + settings.variant;
    return {{u"Image"_s, settings.image},
            {u"Working directory"_s,
             settings.workingDirectory.isEmpty() ? u"The image's"_s : settings.workingDirectory},
            {u"User"_s, userText(settings)},
            {u"Supplementary groups"_s, listText(groups)},
            {u"DNS"_s, dnsText(settings.dns)},
            {u"Platform"_s, platform == u"/" ? u"The tool's"_s : platform},
            {u"Read-only root"_s, yesNo(settings.readOnlyRoot)},
            {u"Init process"_s, yesNo(settings.init)},
            {u"Terminal"_s, yesNo(settings.terminal)},
            {u"Resource limits"_s, listText(limits)},
            {u"Added capabilities"_s, listText(settings.capAdd)},
            {u"Dropped capabilities"_s, listText(settings.capDrop)},
            {u"Shared memory"_s, settings.shmSize.isEmpty() ? u"The tool's"_s : settings.shmSize},
            {u"Published sockets"_s, listText(sockets)},
            {u"Rosetta"_s, yesNo(settings.rosetta)},
            {u"SSH agent"_s, yesNo(settings.ssh)},
            {u"Nested virtualization"_s, yesNo(settings.virtualization)},
            {u"Runtime"_s, settings.runtime.isEmpty() ? u"The tool's"_s : settings.runtime}};
}

} // namespace moorline
