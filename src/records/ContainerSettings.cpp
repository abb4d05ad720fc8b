#include "records/ContainerSettings.h"

#include "json/JSONReaders.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QStringList texts(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &element : array) {
        if (element.isString())
            list.append(element.toString());
    }
    return list;
}

QString text(const JSONObject &object, QStringView key)
{
    return textValue(member(object, key)).value_or(QString());
}

bool flag(const JSONObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() && value.toBool();
}

std::optional<quint32> unsignedValue(const QJsonValue &value)
{
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || number > 4294967295.0 || std::trunc(number) != number)
        return std::nullopt;
    return quint32(number);
}

// A size in bytes as the tool's options take it: a number alone would be bytes too, but the
// app's own checks ask for a unit.
QString bytesText(const QString &size)
{
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    return digits.match(size).hasMatch() ? size + u'b' : size;
}

ProcessUser processUser(const JSONObject &initProcess)
{
    const JSONObject user = objectMember(initProcess, u"user");
    ProcessUser result;
    const JSONObject ids = objectMember(user, u"id");
    if (!ids.isEmpty()) {
        result.uid = unsignedValue(ids.value(u"uid"));
        result.gid = unsignedValue(ids.value(u"gid"));
    }
    result.text = text(objectMember(user, u"raw"), u"userString");
    if (result.text.isEmpty() && user.value(u"raw").isString())
        result.text = user.value(u"raw").toString();
    return result;
}

// A limit value as --ulimit takes it; the largest 64-bit value is "unlimited".
QString limitText(const QJsonValue &value)
{
    const double number = value.toDouble();
    if (number >= 18446744073709551615.0)
        return u"unlimited"_s;
    return QString::number(qulonglong(number));
}

QList<ProcessLimit> processLimits(const JSONObject &initProcess)
{
    QList<ProcessLimit> limits;
    for (const QJsonValue &element : arrayMember(initProcess, u"rlimits")) {
        const JSONObject limit = element.toObject();
        QString type = text(limit, u"limit").toLower();
        if (type.startsWith(u"rlimit_"))
            type = type.mid(7);
        if (!type.isEmpty() && limit.value(u"soft").isDouble() && limit.value(u"hard").isDouble())
            limits.append({type, limitText(limit.value(u"soft")), limitText(limit.value(u"hard"))});
    }
    return limits;
}

std::optional<QList<NetworkAttachment>> networkAttachments(const JSONObject &configuration)
{
    if (!configuration.value(u"networks").isArray())
        return std::nullopt;
    QList<NetworkAttachment> attachments;
    for (const QJsonValue &element : arrayMember(configuration, u"networks")) {
        const JSONObject object = element.toObject();
        NetworkAttachment attachment;
        // Older records listed the names alone.
        attachment.network = element.isString() ? element.toString() : text(object, u"network");
        const JSONObject options = objectMember(object, u"options");
        attachment.macAddress = text(options, u"macAddress");
        attachment.mtu = options.value(u"mtu").toInt(0);
        if (!attachment.network.isEmpty())
            attachments.append(attachment);
    }
    return attachments;
}

// A record with a process but no "dns" was made with --no-dns; one without either says nothing.
std::optional<DnsSettings> dnsSettings(const JSONObject &configuration)
{
    const JSONObject dns = objectMember(configuration, u"dns");
    if (dns.isEmpty())
        return configuration.contains(u"initProcess") && !configuration.contains(u"dns")
                   ? std::nullopt
                   : std::optional<DnsSettings>(DnsSettings{});
    return DnsSettings{texts(arrayMember(dns, u"nameservers")), text(dns, u"domain"),
                       texts(arrayMember(dns, u"searchDomains")), texts(arrayMember(dns, u"options"))};
}

std::optional<QStringList> optionalTexts(const JSONObject &configuration, QStringView key)
{
    if (!configuration.value(key).isArray())
        return std::nullopt;
    return texts(arrayMember(configuration, key));
}

// "KEY=value" by key: the tool keeps them in no order.
QStringList sortedEnvironment(const JSONObject &record)
{
    QList<RunEnvVar> variables = containerEnvironment(record);
    std::stable_sort(variables.begin(), variables.end(),
                     [](const RunEnvVar &a, const RunEnvVar &b) { return a.key < b.key; });
    QStringList entries;
    for (const RunEnvVar &variable : std::as_const(variables))
        entries.append(variable.key + u'=' + variable.value);
    return entries;
}

void readProcess(const JSONObject &initProcess, ContainerSettings &settings)
{
    settings.workingDirectory = text(initProcess, u"workingDirectory");
    settings.user = processUser(initProcess);
    for (const QJsonValue &group : arrayMember(initProcess, u"supplementalGroups")) {
        if (const auto gid = unsignedValue(group))
            settings.supplementalGroups.append(*gid);
    }
    settings.terminal = flag(initProcess, u"terminal");
    settings.limits = processLimits(initProcess);
}

void readManagement(const JSONObject &configuration, ContainerSettings &settings)
{
    const JSONObject labels = objectMember(configuration, u"labels");
    for (auto it = labels.constBegin(); it != labels.constEnd(); ++it)
        settings.labels.insert(it.key(), text(labels, it.key()));
    settings.networks = networkAttachments(configuration);
    settings.dns = dnsSettings(configuration);
    const JSONObject platform = objectMember(configuration, u"platform");
    settings.os = text(platform, u"os");
    settings.architecture = text(platform, u"architecture");
    settings.variant = text(platform, u"variant");
    settings.readOnlyRoot = flag(configuration, u"readOnly");
    settings.init = flag(configuration, u"useInit");
    settings.rosetta = flag(configuration, u"rosetta");
    settings.ssh = flag(configuration, u"ssh");
    settings.virtualization = flag(configuration, u"virtualization");
    settings.runtime = text(configuration, u"runtimeHandler");
    settings.capAdd = texts(arrayMember(configuration, u"capAdd"));
    settings.capDrop = texts(arrayMember(configuration, u"capDrop"));
    if (configuration.value(u"shmSize").isDouble())
        settings.shmSize = bytesText(QString::number(qulonglong(configuration.value(u"shmSize").toDouble())));
    for (const QJsonValue &element : arrayMember(configuration, u"publishedSockets")) {
        const JSONObject socket = element.toObject();
        if (!text(socket, u"hostPath").isEmpty() && !text(socket, u"containerPath").isEmpty())
            settings.sockets.append({text(socket, u"hostPath"), text(socket, u"containerPath")});
    }
    settings.maskedPaths = optionalTexts(configuration, u"maskedPaths");
    settings.readOnlyPaths = optionalTexts(configuration, u"readonlyPaths");
}

} // namespace

ContainerSettings containerSettings(const JSONObject &record)
{
    const JSONObject configuration = objectMember(record, u"configuration");
    ContainerSettings settings;
    settings.image = containerImageReference(record).value_or(QString());
    settings.name = firstText(configuration, {u"id", u"name"})
                        .value_or(firstText(record, {u"id", u"name"}).value_or(QString()));
    const ContainerResources resources = containerResources(record);
    settings.cpus = resources.cpus;
    settings.memory = bytesText(resources.memory);
    settings.mounts = containerMounts(record);
    settings.ports = containerPublishedPorts(record);
    settings.process = containerProcess(record);
    settings.environment = sortedEnvironment(record);
    readProcess(objectMember(configuration, u"initProcess"), settings);
    readManagement(configuration, settings);
    return settings;
}

bool isAnonymousVolumeName(const QString &name)
{
    static const QRegularExpression uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);
    return uuid.match(name).hasMatch();
}

} // namespace moorline
