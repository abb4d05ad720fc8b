#include "state/run/SettingsRows.h"

#include <QHostAddress>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// The cells trimmed, as many as the table has columns.
QStringList cells(const QStringList &row, qsizetype columns)
{
    QStringList trimmed;
    for (qsizetype i = 0; i < columns; ++i)
        trimmed.append(row.value(i).trimmed());
    return trimmed;
}

bool isBlank(const QStringList &row)
{
    return std::all_of(row.cbegin(), row.cend(),
                       [](const QString &cell) { return cell.trimmed().isEmpty(); });
}

// The container's own item that the row shows, when the row was left as it was.
template <typename Item, typename ToRow>
std::optional<Item> unchanged(const QStringList &row, const QList<Item> &original, ToRow toRow)
{
    for (const Item &item : original) {
        const QStringList shown = toRow(item);
        if (cells(shown, shown.size()) == cells(row, shown.size()))
            return item;
    }
    return std::nullopt;
}

QString rowProblem(const QString &table, qsizetype index, const QString &problem)
{
    return table + u", row "_s + QString::number(index + 1) + u": "_s + problem;
}

QString rangeText(const QString &first, int count)
{
    bool whole = false;
    const int start = first.toInt(&whole);
    return count <= 1 || !whole ? first : first + u'-' + QString::number(start + count - 1);
}

// "N" or "N-M", ports above 1 as the tool takes them; the first port and the count.
std::optional<std::pair<int, int>> portRange(const QString &text)
{
    static const QRegularExpression pattern(u"^([0-9]{1,5})(?:-([0-9]{1,5}))?$"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int first = match.captured(1).toInt();
    const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
    if (first <= 1 || last > 65535 || last < first)
        return std::nullopt;
    return std::pair{first, last - first + 1};
}

QStringList portRow(const PublishedPort &port)
{
    return {port.hostAddress, rangeText(port.hostPort, port.count), rangeText(port.containerPort, port.count),
            port.protocol.isEmpty() ? u"tcp"_s : port.protocol};
}

std::optional<QString> readPort(const QStringList &row, PublishedPort *port)
{
    QString address = row.at(0);
    if (address.startsWith(u'[') && address.endsWith(u']'))
        address = address.mid(1, address.size() - 2);
    if (!address.isEmpty() && QHostAddress(address).isNull())
        return u"\""_s + row.at(0) + u"\" is no IP address."_s;
    const auto host = portRange(row.at(1));
    const auto container = portRange(row.at(2));
    if (!host || !container)
        return u"ports are numbers from 2 to 65535, or ranges such as 8000-8009."_s;
    if (host->second != container->second)
        return u"the host and container ranges must hold as many ports."_s;
    const QString protocol = row.at(3).isEmpty() ? u"tcp"_s : row.at(3).toLower();
    if (protocol != u"tcp" && protocol != u"udp")
        return u"the protocol is tcp or udp."_s;
    *port = {address, QString::number(host->first), QString::number(container->first), protocol,
             host->second};
    return std::nullopt;
}

QString kindText(MountKind kind)
{
    switch (kind) {
    case MountKind::Bind:
        return u"bind"_s;
    case MountKind::Volume:
        return u"volume"_s;
    case MountKind::Tmpfs:
        return u"tmpfs"_s;
    case MountKind::Other:
        break;
    }
    return u"other"_s;
}

QStringList mountRow(const ContainerMount &mount)
{
    const QString source = mount.kind == MountKind::Bind     ? mount.source
                           : mount.kind == MountKind::Volume ? mount.volumeName
                                                             : QString();
    return {kindText(mount.kind), source, mount.destination, mount.options.join(u',')};
}

std::optional<QString> readMount(const QStringList &row, ContainerMount *mount)
{
    const QString type = row.at(0).toLower();
    const QString &source = row.at(1);
    mount->destination = row.at(2);
    mount->options.clear();
    for (const QString &option : row.at(3).split(u',', Qt::SkipEmptyParts))
        mount->options.append(option.trimmed());
    mount->readOnly = mount->options.contains(u"ro"_s) || mount->options.contains(u"readonly"_s);
    if (!mount->destination.startsWith(u'/'))
        return u"the destination is a path in the container, starting with /."_s;
    if (type == u"bind") {
        if (!source.startsWith(u'/') && !source.startsWith(u'~'))
            return u"a bind mount needs a host path starting with / or ~."_s;
        mount->kind = MountKind::Bind;
        mount->source = source;
    } else if (type == u"volume") {
        if (source.contains(u'/'))
            return u"a volume is named without /; leave the name empty for a new anonymous volume."_s;
        mount->kind = MountKind::Volume;
        mount->volumeName = source;
    } else if (type == u"tmpfs") {
        if (!source.isEmpty())
            return u"a tmpfs has no source."_s;
        mount->kind = MountKind::Tmpfs;
        // --tmpfs when it has no options, --mount type=tmpfs when it has.
        mount->source = mount->options.isEmpty() ? u"tmpfs"_s : QString();
    } else {
        return u"the type is bind, volume or tmpfs."_s;
    }
    return std::nullopt;
}

std::optional<QString> readKeyValueRows(const QString &table, const SettingsRowList &rows,
                                        bool valueMayHoldEquals, QList<std::pair<QString, QString>> *pairs)
{
    static const QRegularExpression badKey(u"[\\s=]"_s);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (isBlank(rows.at(i)))
            continue;
        const QString key = rows.at(i).value(0).trimmed();
        const QString value = rows.at(i).value(1);
        if (key.isEmpty() || key.contains(badKey))
            return rowProblem(table, i, u"the key is one word without \"=\"."_s);
        if (!valueMayHoldEquals && value.contains(u'='))
            return rowProblem(table, i, u"the container tool takes no \"=\" in a label's value."_s);
        pairs->append({key, value});
    }
    return std::nullopt;
}

QStringList networkRow(const NetworkAttachment &network)
{
    return {network.network, network.macAddress, network.mtu > 0 ? QString::number(network.mtu) : QString()};
}

std::optional<QString> readNetwork(const QStringList &row, NetworkAttachment *network)
{
    static const QRegularExpression mac(u"^[0-9a-fA-F]{2}([:-][0-9a-fA-F]{2}){5}$"_s);
    if (row.at(0).isEmpty() || row.at(0).contains(u',') || row.at(0) == u"none")
        return u"name a network (no rows: no network at all)."_s;
    if (!row.at(1).isEmpty() && !mac.match(row.at(1)).hasMatch())
        return u"a MAC address reads like 02:42:ac:11:00:02."_s;
    bool number = row.at(2).isEmpty();
    const int mtu = row.at(2).isEmpty() ? 0 : row.at(2).toInt(&number);
    if (!number || (mtu != 0 && (mtu < 1280 || mtu > 65535)))
        return u"the MTU is a number from 1280 to 65535."_s;
    *network = {row.at(0), row.at(1).toLower().replace(u'-', u':'), mtu};
    return std::nullopt;
}

} // namespace

SettingsRowList portRows(const QList<PublishedPort> &ports)
{
    SettingsRowList rows;
    for (const PublishedPort &port : ports)
        rows.append(portRow(port));
    return rows;
}

std::optional<QString> readPortRows(const SettingsRowList &rows, const QList<PublishedPort> &original,
                                    QList<PublishedPort> *ports)
{
    ports->clear();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (isBlank(rows.at(i)))
            continue;
        if (const auto same = unchanged(rows.at(i), original, portRow)) {
            ports->append(*same);
            continue;
        }
        PublishedPort port;
        if (const auto problem = readPort(cells(rows.at(i), 4), &port))
            return rowProblem(u"Ports"_s, i, *problem);
        ports->append(port);
    }
    return std::nullopt;
}

SettingsRowList mountRows(const QList<ContainerMount> &mounts)
{
    SettingsRowList rows;
    for (const ContainerMount &mount : mounts)
        rows.append(mountRow(mount));
    return rows;
}

std::optional<QString> readMountRows(const SettingsRowList &rows, const QList<ContainerMount> &original,
                                     QList<ContainerMount> *mounts)
{
    mounts->clear();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (isBlank(rows.at(i)))
            continue;
        if (const auto same = unchanged(rows.at(i), original, mountRow)) {
            mounts->append(*same);
            continue;
        }
        ContainerMount mount;
        if (const auto problem = readMount(cells(rows.at(i), 4), &mount))
            return rowProblem(u"Volumes and mounts"_s, i, *problem);
        mounts->append(mount);
    }
    return std::nullopt;
}

SettingsRowList environmentRows(const QStringList &environment)
{
    SettingsRowList rows;
    for (const QString &entry : environment)
        rows.append({entry.section(u'=', 0, 0), entry.section(u'=', 1)});
    return rows;
}

std::optional<QString> readEnvironmentRows(const SettingsRowList &rows, QStringList *environment)
{
    QList<std::pair<QString, QString>> pairs;
    const auto problem = readKeyValueRows(u"Environment"_s, rows, true, &pairs);
    environment->clear();
    for (const auto &[key, value] : std::as_const(pairs))
        environment->append(key + u'=' + value);
    return problem;
}

SettingsRowList labelRows(const QMap<QString, QString> &labels)
{
    SettingsRowList rows;
    for (auto it = labels.constBegin(); it != labels.constEnd(); ++it)
        rows.append({it.key(), it.value()});
    return rows;
}

std::optional<QString> readLabelRows(const SettingsRowList &rows, QMap<QString, QString> *labels)
{
    QList<std::pair<QString, QString>> pairs;
    const auto problem = readKeyValueRows(u"Labels"_s, rows, false, &pairs);
    labels->clear();
    for (const auto &[key, value] : std::as_const(pairs))
        labels->insert(key, value);
    return problem;
}

SettingsRowList networkRows(const std::optional<QList<NetworkAttachment>> &networks)
{
    SettingsRowList rows;
    for (const NetworkAttachment &network : networks.value_or(QList<NetworkAttachment>()))
        rows.append(networkRow(network));
    return rows;
}

std::optional<QString> readNetworkRows(const SettingsRowList &rows,
                                       const std::optional<QList<NetworkAttachment>> &original,
                                       std::optional<QList<NetworkAttachment>> *networks)
{
    // Left as it was: also a container that stores no attachments keeps the tool's default.
    SettingsRowList filled = rows;
    filled.removeIf(isBlank);
    const SettingsRowList shown = networkRows(original);
    if (filled.size() == shown.size() &&
        std::equal(filled.cbegin(), filled.cend(), shown.cbegin(),
                   [](const QStringList &a, const QStringList &b) { return cells(a, 3) == cells(b, 3); })) {
        *networks = original;
        return std::nullopt;
    }
    QList<NetworkAttachment> attachments;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (isBlank(rows.at(i)))
            continue;
        NetworkAttachment network;
        if (const auto problem = readNetwork(cells(rows.at(i), 3), &network))
            return rowProblem(u"Networks"_s, i, *problem);
        attachments.append(network);
    }
    *networks = attachments;
    return std::nullopt;
}

QString argumentLines(const QStringList &arguments)
{
    return arguments.join(u'\n');
}

QStringList argumentsFromLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace moorline
