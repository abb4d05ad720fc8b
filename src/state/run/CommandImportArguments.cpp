#include "state/run/CommandImportArguments.h"

#include "state/run/HomePaths.h"
#include "state/run/RunArguments.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace moorline {

bool runOptionTakesValue(const QString &argument)
{
    static const QStringList names =
        // the process's
        u"-e --env --env-file --gid -u --user --uid -w --workdir --cwd --ulimit "
        // resources
        u"-c --cpus -m --memory "
        // management
        u"-a --arch --cap-add --cap-drop --cidfile --dns --dns-domain --dns-option --dns-search "
        u"--entrypoint --init-image -k --kernel --kernel-arg -l --label --masked-path --mount --name "
        u"--network --os --platform -p --publish --publish-socket --read-only-path --runtime "
        u"--shm-size --tmpfs -v --volume "
        // registry, progress and image fetch
        u"--scheme --progress --max-concurrent-downloads"_s.split(u' ');
    static const QSet<QString> options(names.cbegin(), names.cend());
    return options.contains(argument);
}

namespace {

std::optional<QString> optionValue(const QStringList &arguments, const QString &option)
{
    const QString attached = option + u'=';
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == option && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (argument.startsWith(attached))
            return argument.mid(attached.size());
    }
    return std::nullopt;
}

// The volume specifications: "-v x", "--volume x", "-vx" (when withAttached) and "--volume=x".
QStringList volumeSpecs(const QStringList &arguments, bool withAttached)
{
    QStringList specs;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"-v" || argument == u"--volume") {
            if (i + 1 < arguments.size())
                specs.append(arguments.at(++i));
        } else if (argument.startsWith(u"--volume=")) {
            specs.append(argument.mid(9));
        } else if (withAttached && argument.startsWith(u"-v") && argument.size() > 2 &&
                   !argument.startsWith(u"--")) {
            specs.append(argument.mid(2));
        }
    }
    return specs;
}

QString firstPiece(const QString &spec)
{
    const QStringList pieces = spec.trimmed().split(u':', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

bool isVolumeName(const QString &text)
{
    return !text.isEmpty() && !text.startsWith(u'/') && !text.startsWith(u'~') && !text.contains(u'/');
}

std::optional<QString> mountVolumeName(const QString &spec)
{
    if (!spec.toLower().contains(u"type=volume"))
        return std::nullopt;
    for (const QString &part : spec.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals <= 0 || equals + 1 >= trimmed.size())
            continue;
        const QString key = trimmed.left(equals).toLower();
        if (key == u"source" || key == u"src") {
            const QString value = trimmed.mid(equals + 1);
            return isVolumeName(value) ? std::optional(value) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<qsizetype> imageTokenIndex(const QStringList &arguments, qsizetype start)
{
    for (qsizetype i = std::max<qsizetype>(start, 0); i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (runOptionTakesValue(argument)) {
            ++i;
            continue;
        }
        if (argument.startsWith(u'-'))
            continue;
        return i;
    }
    return std::nullopt;
}

namespace {

// Whether an option before the image asks for a detached run.
bool asksToDetach(const QStringList &arguments, qsizetype image)
{
    for (qsizetype i = 1; i < image; ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--detach" || argument == u"-d")
            return true;
        if (runOptionTakesValue(argument)) {
            ++i;
            continue;
        }
        if (argument.startsWith(u"--") || !argument.startsWith(u'-'))
            continue;
        // A group of short options: the letters up to one that takes a value are flags.
        for (const QChar letter : argument.mid(1)) {
            if (letter == u'd')
                return true;
            if (runOptionTakesValue(u"-"_s + letter))
                break;
        }
    }
    return false;
}

} // namespace

std::optional<QString> startedContainerName(const QStringList &arguments, int exitCode, const QString &output)
{
    if (arguments.isEmpty() || (arguments.first() != u"run" && arguments.first() != u"create"))
        return std::nullopt;
    const qsizetype image = imageTokenIndex(arguments, 1).value_or(arguments.size());
    if (const auto name = containerNameOption(arguments.mid(0, image)))
        return name;
    if (exitCode != 0 || (arguments.first() == u"run" && !asksToDetach(arguments, image)))
        return std::nullopt;
    // The tool's rule for container ids: 2 to 63 of these characters, starting alphanumeric.
    static const QRegularExpression id(u"^[a-zA-Z0-9][a-zA-Z0-9_.-]{1,62}$"_s);
    const std::optional<QString> printed = lastLineOf(output);
    if (!printed || !id.match(printed->trimmed()).hasMatch())
        return std::nullopt;
    return printed->trimmed();
}

qsizetype positionAfterRun(const QStringList &arguments)
{
    const qsizetype run = arguments.indexOf(u"run"_s);
    return run < 0 ? 0 : run + 1;
}

std::optional<QString> imageReferenceInCommand(const QString &text)
{
    const QStringList arguments = cleanArgumentTokens(tokenizeArguments(text));
    const qsizetype run = arguments.indexOf(u"run"_s);
    if (run < 0)
        return std::nullopt;
    const auto image = imageTokenIndex(arguments, run + 1);
    if (!image)
        return std::nullopt;
    return arguments.at(*image);
}

std::optional<QString> restartPolicy(const QStringList &arguments)
{
    return optionValue(arguments, u"--restart"_s);
}

std::optional<QString> restartPolicyNote(const QStringList &typed, const std::optional<QString> &keptFor)
{
    const bool given = std::any_of(typed.cbegin(), typed.cend(), [](const QString &argument) {
        return argument == u"--restart" || argument.startsWith(u"--restart=");
    });
    if (!given)
        return std::nullopt;
    const QString value = restartPolicy(typed).value_or(QString());
    QString note =
        value.isEmpty()
            ? u"--restart was left out: the container tool has no restart policies."_s
            : u"--restart %1 was left out: the container tool has no restart policies."_s.arg(value);
    const QString policy = value.toLower();
    if (policy == keptRestartPolicy)
        note += keptFor
                    ? u" %1 starts when Moorline starts instead (Auto-start on the Containers tab)."_s.arg(
                          *keptFor)
                    : u" No container was set to start when Moorline starts."_s;
    else if (policy == u"always")
        note += u" Only unless-stopped is kept; to start the container whenever Moorline starts, turn on "
                u"Auto-start for it on the Containers tab."_s;
    else if (policy == u"on-failure" || policy.startsWith(u"on-failure:"))
        note += u" Nothing starts the container again when it fails."_s;
    else if (policy == u"no")
        note += u" That is what the tool does anyway: it never starts a container again by itself."_s;
    return note;
}

std::optional<QString> containerNameOption(const QStringList &arguments)
{
    return optionValue(arguments, u"--name"_s);
}

bool acceptsEntrypointOverride(const QStringList &arguments)
{
    const qsizetype run = arguments.indexOf(u"run"_s);
    if (run < 0)
        return false;
    for (const QString &argument : arguments) {
        if (argument == u"--entrypoint" || argument.startsWith(u"--entrypoint="))
            return false;
    }
    return imageTokenIndex(arguments, run + 1).has_value();
}

QStringList withEntrypointOverride(const QStringList &arguments, const QString &scriptPath)
{
    if (scriptPath.isEmpty() || !acceptsEntrypointOverride(arguments))
        return arguments;
    const qsizetype image = *imageTokenIndex(arguments, arguments.indexOf(u"run"_s) + 1);
    const bool imageIsLast = image == arguments.size() - 1;
    const QString reference = arguments.at(image);
    QStringList result = arguments.mid(0, image);
    result << u"-v"_s << scriptPath + u':' + entrypointMountTarget << u"--entrypoint"_s
           << entrypointMountTarget;
    result << arguments.mid(image);
    if (imageIsLast)
        result << nameBasedCommand(reference);
    return result;
}

QStringList volumeSpecHosts(const QStringList &arguments)
{
    QStringList hosts;
    for (const QString &spec : volumeSpecs(arguments, true))
        hosts.append(firstPiece(spec));
    return hosts;
}

QStringList volumeSpecHostPaths(const QStringList &arguments)
{
    QStringList paths;
    for (const QString &host : volumeSpecHosts(arguments)) {
        const QString path = expandHome(host);
        if (path.startsWith(u'/'))
            paths.append(path);
    }
    return paths;
}

QStringList namedVolumesInArguments(const QStringList &arguments)
{
    QStringList names;
    const auto add = [&names](const std::optional<QString> &name) {
        if (name && !names.contains(*name))
            names.append(*name);
    };
    for (const QString &spec : volumeSpecs(arguments, false)) {
        const QString host = firstPiece(spec);
        add(isVolumeName(host) ? std::optional(host) : std::nullopt);
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--mount" && i + 1 < arguments.size())
            add(mountVolumeName(arguments.at(++i)));
        else if (argument.startsWith(u"--mount="))
            add(mountVolumeName(argument.mid(8)));
    }
    return names;
}

QStringList withHomeExpanded(const QStringList &arguments)
{
    if (arguments.isEmpty() || (arguments.first() != u"run" && arguments.first() != u"create"))
        return arguments;
    const qsizetype image = imageTokenIndex(arguments, 1).value_or(arguments.size());
    return expandHomeInMountOptions(arguments, image);
}

bool isContainerChangingCommand(const QStringList &arguments)
{
    static const QSet<QString> changing{u"run"_s, u"create"_s, u"start"_s, u"stop"_s, u"delete"_s, u"rm"_s};
    return !arguments.isEmpty() && changing.contains(arguments.first());
}

QString lastCharacters(const QString &text, qsizetype limit)
{
    return text.size() > limit ? text.right(limit) : text;
}

std::optional<QString> lastLineOf(const QString &chunk)
{
    static const QString breaks = u"\n\v\f\r\u0085\u2028\u2029"_s;
    QString current;
    std::optional<QString> last;
    for (const QChar c : chunk) {
        if (breaks.contains(c)) {
            if (!current.isEmpty())
                last = std::exchange(current, QString());
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        last = current;
    return last;
}

} // namespace moorline
