#include "ArgParser.h"

#include "Cli.h"

using namespace Qt::StringLiterals;

namespace sim {

namespace {

const OptionSpec *findOption(const CommandSpec &spec, const QString &name)
{
    for (const OptionSpec &opt : spec.options) {
        if (opt.names.contains(name))
            return &opt;
    }
    return nullptr;
}

QString longestName(const OptionSpec &opt)
{
    QString best;
    for (const QString &name : opt.names) {
        if (name.size() > best.size())
            best = name;
    }
    return best;
}

[[noreturn]] void unknownOption(const CommandSpec &spec, const QString &name)
{
    failUsage(u"Unknown option '%1'"_s.arg(name), spec.usage, spec.path);
}

} // namespace

QString ParsedArgs::value(const QString &key, const QString &fallback) const
{
    const QStringList list = m_values.value(key);
    return list.isEmpty() ? fallback : list.last();
}

OptionSpec flag(const QString &key, const QStringList &names)
{
    return OptionSpec{key, names, false};
}

OptionSpec option(const QString &key, const QStringList &names)
{
    return OptionSpec{key, names, true};
}

ParsedArgs parseArgs(const CommandSpec &spec, const QStringList &args)
{
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (spec.positionalsBeforePassthrough >= 0 &&
            parsed.m_positionals.size() >= spec.positionalsBeforePassthrough) {
            parsed.m_passthrough = args.mid(i);
            break;
        }
        if (optionsEnded || arg.size() < 2 || !arg.startsWith(u'-')) {
            parsed.m_positionals.append(arg);
            continue;
        }
        if (arg == u"--"_s) {
            optionsEnded = true;
            continue;
        }
        if (arg == u"--debug"_s)
            continue;
        if (arg == u"-h"_s || arg == u"--help"_s) {
            writeOut((u"USAGE: "_s + spec.usage + u"\n"_s).toUtf8());
            throw CliExit{0, {}};
        }
        QString name = arg;
        QString inlineValue;
        bool hasInline = false;
        if (arg.startsWith(u"--"_s)) {
            const qsizetype eq = arg.indexOf(u'=');
            if (eq > 0) {
                name = arg.left(eq);
                inlineValue = arg.mid(eq + 1);
                hasInline = true;
            }
        }
        const OptionSpec *opt = findOption(spec, name);
        if (!opt && !arg.startsWith(u"--"_s) && arg.size() > 2) {
            // Grouped short flags (-af), or a short option with its value attached (-p8080:80).
            const OptionSpec *first = findOption(spec, arg.left(2));
            if (first && first->takesValue) {
                parsed.m_values[first->key].append(arg.mid(2));
                continue;
            }
            QList<const OptionSpec *> group;
            for (qsizetype c = 1; c < arg.size(); ++c) {
                const OptionSpec *member = findOption(spec, u"-"_s + arg[c]);
                if (!member || member->takesValue)
                    unknownOption(spec, u"-"_s + arg[c]);
                group.append(member);
            }
            for (const OptionSpec *member : group)
                parsed.m_values[member->key].append(u"true"_s);
            continue;
        }
        if (!opt)
            unknownOption(spec, name);
        if (!opt->takesValue) {
            if (hasInline)
                failUsage(u"Unknown option '%1'"_s.arg(arg), spec.usage, spec.path);
            parsed.m_values[opt->key].append(u"true"_s);
            continue;
        }
        if (hasInline) {
            parsed.m_values[opt->key].append(inlineValue);
            continue;
        }
        if (i + 1 >= args.size()) {
            failUsage(u"Missing value for '%1 <%2>'"_s.arg(longestName(*opt), opt->key), spec.usage,
                      spec.path);
        }
        parsed.m_values[opt->key].append(args[++i]);
    }
    return parsed;
}

QString formatOption(const ParsedArgs &parsed, const CommandSpec &spec)
{
    const QString format = parsed.value(u"format"_s, u"table"_s);
    static const QStringList known{u"json"_s, u"table"_s, u"yaml"_s, u"toml"_s};
    if (!known.contains(format)) {
        failUsage(
            u"The value '%1' is invalid for '--format <format>'. Please provide one of 'json', 'table', "
            "'yaml' or 'toml'."_s.arg(format),
            spec.usage, spec.path);
    }
    if (format == u"yaml"_s || format == u"toml"_s)
        fail(u"the stand-in container tool does not write %1 output; use --format json or table"_s.arg(
            format));
    return format;
}

QString singlePositional(const ParsedArgs &parsed, const CommandSpec &spec, const QString &label)
{
    if (parsed.positionals().size() != 1)
        failUsage(parsed.positionals().isEmpty()
                      ? u"Missing expected argument '<%1>'"_s.arg(label)
                      : u"Unexpected argument '%1'"_s.arg(parsed.positionals().at(1)),
                  spec.usage, spec.path);
    return parsed.positionals().first();
}

} // namespace sim
