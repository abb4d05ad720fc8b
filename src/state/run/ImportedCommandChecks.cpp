#include "state/run/ImportedCommandChecks.h"

#include "state/run/CommandImportArguments.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QSet<QString> wordSet(const QString &words)
{
    const QStringList list = words.split(u' ', Qt::SkipEmptyParts);
    return QSet<QString>(list.cbegin(), list.cend());
}

// The options the tool's `run`, `create` and `exec` know that take no value. Those that take
// one are runOptionTakesValue's (`exec` knows only the process's among them).
bool isKnownFlag(const QString &verb, const QString &option)
{
    static const QSet<QString> everywhere =
        wordSet(u"--debug -h --help -i --interactive -t --tty -d --detach"_s);
    static const QSet<QString> management =
        wordSet(u"--no-dns --init --read-only --rm --remove --rosetta --ssh --virtualization"_s);
    return everywhere.contains(option) || (verb != u"exec" && management.contains(option));
}

bool isKnownValueOption(const QString &verb, const QString &option)
{
    static const QSet<QString> process =
        wordSet(u"-e --env --env-file --gid -u --user --uid -w --workdir --cwd --ulimit"_s);
    if (verb == u"exec")
        return process.contains(option);
    if (verb == u"create" && option == u"--progress")
        return false; // create draws no progress
    return runOptionTakesValue(option);
}

bool hasOptionTable(const QString &verb)
{
    return verb == u"run" || verb == u"create" || verb == u"exec";
}

// Each option before the first operand by its name: a group of short flags as its letters,
// "--name=value" as "--name"; values skipped. An option the tool does not know is taken for
// a flag.
QStringList optionNames(const QStringList &arguments)
{
    QStringList names;
    if (arguments.isEmpty() || !hasOptionTable(arguments.first()))
        return names;
    const QString &verb = arguments.first();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--" || argument.size() < 2 || !argument.startsWith(u'-'))
            break;
        if (argument.startsWith(u"--")) {
            const qsizetype equals = argument.indexOf(u'=');
            names.append(equals < 0 ? argument : argument.left(equals));
            if (equals < 0 && isKnownValueOption(verb, argument))
                ++i;
            continue;
        }
        if (argument.size() == 2 || isKnownValueOption(verb, argument.left(2))) {
            names.append(argument.left(2));
            if (argument.size() == 2 && isKnownValueOption(verb, argument))
                ++i;
            continue;
        }
        for (qsizetype letter = 1; letter < argument.size(); ++letter)
            names.append(u"-"_s + argument.at(letter));
        // A group that ends in an option with a value takes the next word for it.
        if (isKnownValueOption(verb, names.last()))
            ++i;
    }
    return names;
}

} // namespace

std::optional<QString> dockerCommandProblem(const QStringList &typed)
{
    if (typed.isEmpty() || typed.first() != u"docker")
        return std::nullopt;
    const bool isRun = (typed.size() >= 2 && typed.at(1) == u"run") ||
                       (typed.size() >= 3 && typed.at(1) == u"container" && typed.at(2) == u"run");
    if (isRun)
        return std::nullopt;
    // The command's own words: "docker ps", "docker container ls".
    qsizetype words = std::min<qsizetype>(typed.size(), 2);
    if (words == 2 && typed.at(1) == u"container" && typed.size() >= 3)
        words = 3;
    const QString named = typed.mid(0, words).join(u' ');
    return u"Only docker run commands can be imported, not \"%1\". Type the container command "
           u"instead (container --help lists them)."_s.arg(named);
}

QStringList unknownToolOptions(const QStringList &arguments)
{
    QStringList unknown;
    for (const QString &name : optionNames(arguments)) {
        const QString &verb = arguments.first();
        if (!isKnownFlag(verb, name) && !isKnownValueOption(verb, name) && !unknown.contains(name))
            unknown.append(name);
    }
    return unknown;
}

std::optional<QString> unknownOptionsProblem(const QStringList &arguments)
{
    const QStringList unknown = unknownToolOptions(arguments);
    if (unknown.isEmpty())
        return std::nullopt;
    const QString command = u"container "_s + arguments.first();
    if (unknown.size() == 1)
        return u"%1 has no option %2. Remove it and press Run again."_s.arg(command, unknown.first());
    const QString listed = unknown.mid(0, unknown.size() - 1).join(u", "_s) + u" and "_s + unknown.last();
    return u"%1 has no options %2. Remove them and press Run again."_s.arg(command, listed);
}

bool needsTerminal(const QStringList &arguments)
{
    if (arguments.isEmpty() || (arguments.first() != u"run" && arguments.first() != u"exec"))
        return false;
    const QStringList names = optionNames(arguments);
    const auto given = [&names](QStringView shortName, QStringView longName) {
        return names.contains(shortName) || names.contains(longName);
    };
    return given(u"-i", u"--interactive") && given(u"-t", u"--tty") && !given(u"-d", u"--detach");
}

QString needsTerminalMessage()
{
    return u"This command needs a terminal: with -i and -t it reads what you type. Press "
           u"\"Open in Terminal\" to run it in a terminal window."_s;
}

} // namespace moorline
