#include "state/run/RunArguments.h"

#include "registry/ImageReference.h"
#include "state/run/RecreateArguments.h"
#include "state/run/SettingsRows.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace moorline {

QStringList tokenizeArguments(const QString &text)
{
    QString flat = text;
    flat.replace(u"\\\r\n"_s, u" "_s)
        .replace(u"\\\n"_s, u" "_s)
        .replace(u"\r\n"_s, u" "_s)
        .replace(u'\n', u' ')
        .replace(u'\r', u' ');

    QStringList tokens;
    QString current;
    bool inQuote = false;
    QChar quote;
    for (const QChar c : std::as_const(flat)) {
        if (inQuote) {
            if (c == quote)
                inQuote = false;
            else
                current += c;
        } else if (c == u'"' || c == u'\'') {
            inQuote = true;
            quote = c;
        } else if (c.isSpace()) {
            if (!current.isEmpty())
                tokens.append(std::exchange(current, QString()));
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        tokens.append(current);
    return tokens;
}

QStringList cleanArgumentTokens(const QStringList &tokens)
{
    QStringList rest = tokens;
    if (!rest.isEmpty() && rest.first() == u"container")
        rest.removeFirst();
    else if (rest.size() >= 2 && rest.at(0) == u"docker" && rest.at(1) == u"run")
        rest.removeFirst();
    else if (rest.size() >= 3 && rest.at(0) == u"docker" && rest.at(1) == u"container" &&
             rest.at(2) == u"run")
        rest.remove(0, 2);

    QStringList cleaned;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QString &token = rest.at(i);
        if (token == u"--restart") {
            ++i; // its value goes with it
            continue;
        }
        if (token.startsWith(u"--restart="))
            continue;
        cleaned.append(token);
    }
    return cleaned;
}

namespace {

// The sanitizer's work without its refusal of option-like text.
QString referenceCharacters(const QString &reference)
{
    QString text = reference.trimmed();
    if (text.size() > 1 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    if (text.size() > 1 && text.startsWith(u'\'') && text.endsWith(u'\''))
        text = text.mid(1, text.size() - 2);
    static const QString allowed = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._/:@"_s;
    QString clean;
    for (const QChar c : std::as_const(text)) {
        if (allowed.contains(c))
            clean += c;
    }
    return clean;
}

} // namespace

QString sanitizeImageReference(const QString &reference)
{
    const QString clean = referenceCharacters(reference);
    return readsAsOption(clean) ? QString() : clean;
}

QString invalidImageReferenceMessage(const QString &reference)
{
    const QString clean = referenceCharacters(reference);
    if (readsAsOption(clean))
        return optionLikeReferenceMessage(clean);
    return u"Invalid image reference. Raw: ["_s + reference + u"] Sanitized: ["_s + clean + u']';
}

QStringList bindHostPaths(const QList<RunVolumeMapping> &volumes)
{
    QStringList paths;
    for (const RunVolumeMapping &volume : volumes) {
        const QString path = expandHome(volume.hostPath);
        if (path.startsWith(u'/'))
            paths.append(path);
    }
    return paths;
}

QStringList namedVolumes(const QList<RunVolumeMapping> &volumes)
{
    QStringList names;
    for (const RunVolumeMapping &volume : volumes) {
        const QString name = volume.hostPath.trimmed();
        if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'~') || name.contains(u'/'))
            continue;
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

std::optional<QString> readRunPorts(const QList<RunPortMapping> &rows, QList<PublishedPort> *ports)
{
    SettingsRowList cells;
    for (const RunPortMapping &row : rows) {
        // The protocol alone does not fill a row: a new row starts with tcp.
        const bool typed = !(row.hostAddress + row.hostPort + row.containerPort).trimmed().isEmpty();
        cells.append({row.hostAddress, row.hostPort, row.containerPort, typed ? row.protocol : QString()});
    }
    return readPortRows(cells, {}, ports);
}

QStringList nameBasedCommand(const QString &reference)
{
    const QString lower = reference.toLower();
    if (lower.contains(u"httpd"))
        return {u"httpd-foreground"_s};
    if (lower.contains(u"apache"))
        return {u"apache2-foreground"_s};
    return {};
}

QStringList commandWords(const QString &reference, const RunImageConfig &config)
{
    if (!config.command.trimmed().isEmpty())
        return cleanArgumentTokens(tokenizeArguments(config.command));
    if (config.overrideEntrypoint)
        return nameBasedCommand(reference);
    return {};
}

QStringList runImageArguments(const QString &image, const RunImageConfig &config, const QString &scriptPath)
{
    QStringList args{u"run"_s};
    if (config.detach)
        args << u"-d"_s;
    if (!config.name.isEmpty())
        args << u"--name"_s << config.name;
    if (const QString cpus = config.cpus.trimmed(); !cpus.isEmpty())
        args << u"--cpus"_s << cpus;
    if (const QString memory = config.memory.trimmed(); !memory.isEmpty())
        args << u"--memory"_s << memory;
    if (!scriptPath.isEmpty())
        args << u"-v"_s << scriptPath + u':' + entrypointMountTarget << u"--entrypoint"_s
             << entrypointMountTarget;
    // Rows the tool would refuse have stopped the run before (runImageWithOutcome).
    QList<PublishedPort> ports;
    readRunPorts(config.ports, &ports);
    for (const PublishedPort &port : std::as_const(ports))
        args << u"-p"_s << publishText(port);
    for (const RunVolumeMapping &volume : config.volumes) {
        const QString host = volume.hostPath.trimmed();
        const QString container = volume.containerPath.trimmed();
        if (host.isEmpty() || container.isEmpty())
            continue;
        args << u"-v"_s << expandHome(host) + u':' + container + (volume.readOnly ? u":ro"_s : QString());
    }
    for (const RunEnvVar &variable : config.environment) {
        const QString key = variable.key.trimmed();
        if (!key.isEmpty())
            args << u"-e"_s << key + u'=' + variable.value;
    }
    for (const QString &network : config.networks)
        args << u"--network"_s << network;
    const QStringList extra = cleanArgumentTokens(tokenizeArguments(config.extraArgs));
    args << expandHomeInMountOptions(extra, extra.size());
    args << image;
    return args;
}

std::optional<QString> createMissingHostFolder(const QString &hostPath)
{
    const QString path = expandHome(hostPath);
    if (!path.startsWith(u'/'))
        return std::nullopt;
    if (path.contains(u"/Moorline/entrypoints/") && path.endsWith(u".sh"))
        return std::nullopt;
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        return u"Could not create path: "_s + path + u". "_s + QString::fromStdString(error.message());
    return std::nullopt;
}

} // namespace moorline
