#include "records/ListRecords.h"

#include "json/JSONReaders.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace moorline {

namespace {

QString newUUIDText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The 1.x tool moved some top-level fields into "configuration": the same keys are
// looked up there only when the top level has none of them.
std::optional<QString> firstTextOrInConfiguration(const JSONObject &source, const JSONObject &configuration,
                                                  std::initializer_list<QStringView> keys)
{
    if (auto text = firstText(source, keys))
        return text;
    return firstText(configuration, keys);
}

QString containerImage(const JSONObject &source, const JSONObject &configuration)
{
    const auto image = configuration.constFind(u"image");
    if (image != configuration.constEnd() && image.value().isObject())
        return firstText(image.value().toObject(), {u"reference", u"name", u"Image", u"image"})
            .value_or(QString());
    if (auto text = firstText(configuration, {u"image", u"Image"}))
        return *text;
    return firstText(source, {u"image", u"Image", u"image_name", u"ImageName"}).value_or(QString());
}

QString containerState(const JSONObject &source)
{
    if (auto text = firstText(source, {u"state", u"State", u"status", u"Status"}))
        return *text;
    // 1.x reports {"status": {"state": ...}}.
    return firstText(objectMember(source, u"status"), {u"state"}).value_or(QString());
}

QList<ContainerPortMapping> containerPorts(const JSONObject &configuration)
{
    const QJsonArray published = arrayMember(configuration, u"publishedPorts");
    QList<ContainerPortMapping> ports;
    ports.reserve(published.size());
    for (const QJsonValue &element : published) {
        if (!element.isObject())
            continue;
        const JSONObject port = element.toObject();
        ContainerPortMapping mapping;
        mapping.hostPort = portText(member(port, u"hostPort"));
        mapping.containerPort = portText(member(port, u"containerPort"));
        mapping.hostAddress = textValue(member(port, u"hostAddress")).value_or(QString());
        mapping.protocol = textValue(member(port, u"proto")).value_or(QString()).toLower();
        bool whole = false;
        const int count = portText(member(port, u"count")).toInt(&whole);
        mapping.count = whole && count > 1 && count <= 65535 ? count : 1;
        ports.append(std::move(mapping));
    }
    return ports;
}

// The size text read from one object's own size keys; empty when it has none.
QString sizeText(const JSONObject &object)
{
    for (QStringView key : {u"size", u"Size", u"fullSize", u"full_size", u"FullSize", u"full_size_bytes"}) {
        const auto it = object.constFind(key);
        if (it == object.constEnd() || !it.value().isString())
            continue;
        QString text = it.value().toString();
        if (!text.isEmpty())
            return text;
        break;
    }
    for (QStringView key : {u"size", u"Size", u"fullSize", u"full_size"}) {
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            continue;
        const QJsonValue value = it.value();
        if (value.isString())
            return value.toString();
        if (value.isDouble())
            return formatByteSize(value.toDouble());
        return {};
    }
    return {};
}

// 1.x lists no image size; each local platform variant carries its own.
std::optional<double> variantsTotalSize(const JSONObject &source)
{
    const auto variants = source.constFind(u"variants");
    if (variants == source.constEnd() || !variants.value().isArray())
        return std::nullopt;
    double total = 0;
    for (const QJsonValue &variant : variants.value().toArray()) {
        if (!variant.isObject())
            continue;
        const QJsonValue size = variant.toObject().value(u"size");
        if (size.isDouble())
            total += size.toDouble();
    }
    return total;
}

QString imageSize(const JSONObject &source, const JSONObject &configuration)
{
    QString size = sizeText(source);
    if (size.isEmpty())
        size = sizeText(configuration);
    if (size.isEmpty()) {
        if (const auto total = variantsTotalSize(source))
            size = formatByteSize(*total);
    }
    return size;
}

// Volumes and networks share one shape: name (doubling as id) and driver.
template <typename Item> Item namedResourceItem(const JSONObject &source)
{
    const JSONObject configuration = objectMember(source, u"configuration");
    Item item;
    auto name = firstTextOrInConfiguration(source, configuration, {u"name", u"Name", u"id", u"ID"});
    item.name = name ? std::move(*name) : newUUIDText();
    item.id = item.name;
    item.driver =
        firstTextOrInConfiguration(source, configuration, {u"driver", u"Driver"}).value_or(QString());
    item.raw = source;
    return item;
}

QStringView orQuestionMark(const QString &text)
{
    return text.isEmpty() ? QStringView(u"?") : QStringView(text);
}

bool isEveryInterface(const QString &address)
{
    return address.isEmpty() || address == u"0.0.0.0" || address == u"::" || address == u"[::]";
}

// An address as it stands before ":port": IPv6 in brackets.
QString addressBeforePort(const QString &address)
{
    return address.contains(u':') && !address.startsWith(u'[') ? u'[' + address + u']' : address;
}

// "8000-8009" for a range of `count` ports from `first`; `first` alone otherwise.
QString rangeOf(const QString &first, int count)
{
    bool whole = false;
    const int start = first.toInt(&whole);
    if (count <= 1 || !whole)
        return orQuestionMark(first).toString();
    return first + u'-' + QString::number(start + count - 1);
}

} // namespace

QString ContainerPortMapping::text() const
{
    QString text;
    if (!isEveryInterface(hostAddress))
        text = addressBeforePort(hostAddress) + u':';
    text += rangeOf(hostPort, count);
    text += u':';
    text += rangeOf(containerPort, count);
    if (!protocol.isEmpty() && protocol != u"tcp")
        text += u'/' + protocol;
    return text;
}

QString ContainerListItem::portsText() const
{
    if (ports.isEmpty())
        return QStringLiteral("\u2014");
    QString text;
    for (const ContainerPortMapping &port : ports) {
        if (!text.isEmpty())
            text += u", ";
        text += port.text();
    }
    return text;
}

std::optional<QUrl> ContainerPortMapping::browserUrl() const
{
    if (hostPort.isEmpty() || (!protocol.isEmpty() && protocol != u"tcp"))
        return std::nullopt;
    const QString host =
        isEveryInterface(hostAddress) ? QStringLiteral("localhost") : addressBeforePort(hostAddress);
    QUrl url(QStringLiteral("http://") + host + u':' + hostPort, QUrl::StrictMode);
    if (!url.isValid() || url.port() < 1)
        return std::nullopt;
    return url;
}

QList<ContainerPortLink> ContainerListItem::portLinks() const
{
    QList<ContainerPortLink> links;
    for (const ContainerPortMapping &port : ports) {
        std::optional<QUrl> url = port.browserUrl();
        if (!url)
            continue;
        ContainerPortLink link;
        link.label = port.text();
        link.url = std::move(*url);
        links.append(std::move(link));
    }
    return links;
}

ContainerListItem containerListItem(const JSONObject &source)
{
    const JSONObject configuration = objectMember(source, u"configuration");
    ContainerListItem item;

    // The configuration's "id" is the first choice for both name and id; it is read once.
    const std::optional<QString> configurationId = firstText(configuration, {u"id"});

    if (configurationId)
        item.name = *configurationId;
    else if (auto name = firstText(configuration, {u"name", u"Name"}))
        item.name = std::move(*name);
    else if (auto topName = firstText(source, {u"name", u"Name", u"names", u"Names", u"container_name",
                                               u"containerName", u"ContainerName", u"id", u"ID"}))
        item.name = std::move(*topName);
    else
        item.name = newUUIDText();

    if (configurationId)
        item.id = *configurationId;
    else if (auto id = firstText(configuration, {u"ID"}))
        item.id = std::move(*id);
    else
        item.id = firstText(source, {u"container_id", u"containerID", u"id", u"ID"}).value_or(item.name);

    item.image = containerImage(source, configuration);
    item.state = containerState(source);
    item.ports = containerPorts(configuration);
    item.raw = source;
    return item;
}

ImageListItem imageListItem(const JSONObject &source)
{
    const JSONObject configuration = objectMember(source, u"configuration");
    ImageListItem item;
    item.reference = firstTextOrInConfiguration(source, configuration, {u"reference", u"Reference", u"name"})
                         .value_or(QString());
    auto id = firstTextOrInConfiguration(source, configuration, {u"digest", u"Digest", u"id", u"ID"});
    item.id = id ? std::move(*id) : newUUIDText();
    item.size = imageSize(source, configuration);
    item.raw = source;
    return item;
}

VolumeListItem volumeListItem(const JSONObject &source)
{
    return namedResourceItem<VolumeListItem>(source);
}

NetworkListItem networkListItem(const JSONObject &source)
{
    NetworkListItem item = namedResourceItem<NetworkListItem>(source);
    // 1.x networks have no driver; their mode ("nat", "hostOnly") says what kind they are.
    if (item.driver.isEmpty())
        item.driver = firstText(objectMember(source, u"configuration"), {u"mode"}).value_or(QString());
    return item;
}

QString formatByteSize(double bytes)
{
    const double amount = bytes >= 0 ? bytes : 0; // NaN fails the comparison too
    if (amount < 1024)
        return QString::number(static_cast<qint64>(amount)) + QStringLiteral(" B");
    static constexpr const char *units[] = {"KB", "MB", "GB", "TB"};
    double value = amount / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    return QString::asprintf("%.1f %s", value, units[unit]);
}

double byteCountOfText(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d+(?:\.\d*)?|\.\d+)\s*([kmgtp]?)i?b?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return -1;
    static const QString prefixes = QStringLiteral("kmgtp");
    const qsizetype power =
        match.capturedView(2).isEmpty() ? 0 : prefixes.indexOf(match.capturedView(2).front().toLower()) + 1;
    return match.captured(1).toDouble() * std::pow(1024.0, double(power));
}

size_t qHash(const ContainerPortMapping &mapping, size_t seed) noexcept
{
    return qHashMulti(seed, mapping.id, mapping.hostPort, mapping.containerPort, mapping.hostAddress,
                      mapping.protocol, mapping.count);
}

size_t qHash(const ContainerPortLink &link, size_t seed) noexcept
{
    return qHashMulti(seed, link.id, link.label, link.url);
}

size_t qHash(const ContainerListItem &item, size_t seed) noexcept
{
    seed = qHashMulti(seed, item.id, item.name, item.image, item.state);
    return qHashRange(item.ports.cbegin(), item.ports.cend(), seed);
}

size_t qHash(const ImageListItem &item, size_t seed) noexcept
{
    return qHashMulti(seed, item.id, item.reference, item.size);
}

size_t qHash(const VolumeListItem &item, size_t seed) noexcept
{
    return qHashMulti(seed, item.id, item.name, item.driver);
}

size_t qHash(const NetworkListItem &item, size_t seed) noexcept
{
    return qHashMulti(seed, item.id, item.name, item.driver);
}

} // namespace moorline
