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

// Reads the arguments of one command into a ParsedArgs (a friend of it) like the tool's parser.
class ArgReader {
  public:
    ArgReader(const CommandSpec &spec, const QStringList &args) : m_spec(spec), m_args(args) {}

    ParsedArgs read()
    {
        bool optionsEnded = false;
        for (m_i = 0; m_i < m_args.size(); ++m_i) {
            const QString &arg = m_args[m_i];
            if (m_spec.positionalsBeforePassthrough >= 0 &&
                m_parsed.m_positionals.size() >= m_spec.positionalsBeforePassthrough) {
                m_parsed.m_passthrough = m_args.mid(m_i);
                break;
            }
            if (optionsEnded || arg.size() < 2 || !arg.startsWith(u'-'))
                m_parsed.m_positionals.append(arg);
            else if (arg == u"--"_s)
                optionsEnded = true;
            else if (arg == u"-h"_s || arg == u"--help"_s)
                help();
            else if (arg != u"--debug"_s)
                readOption(arg);
        }
        return m_parsed;
    }

  private:
    const CommandSpec &m_spec;
    const QStringList &m_args;
    ParsedArgs m_parsed;
    qsizetype m_i = 0;

    [[noreturn]] void help()
    {
        writeOut((u"USAGE: "_s + m_spec.usage + u"\n"_s).toUtf8());
        throw CliExit{0, {}};
    }

    void add(const OptionSpec &opt, const QString &value) { m_parsed.m_values[opt.key].append(value); }

    // --name, --name=value, -n value, or a short group.
    void readOption(const QString &arg)
    {
        QString name = arg;
        QString inlineValue;
        bool hasInline = false;
        const qsizetype eq = arg.startsWith(u"--"_s) ? arg.indexOf(u'=') : -1;
        if (eq > 0) {
            name = arg.left(eq);
            inlineValue = arg.mid(eq + 1);
            hasInline = true;
        }
        const OptionSpec *opt = findOption(m_spec, name);
        if (!opt && !arg.startsWith(u"--"_s) && arg.size() > 2)
            return readShortGroup(arg);
        if (!opt)
            unknownOption(m_spec, name);
        if (!opt->takesValue) {
            if (hasInline)
                failUsage(u"Unknown option '%1'"_s.arg(arg), m_spec.usage, m_spec.path);
            return add(*opt, u"true"_s);
        }
        if (hasInline)
            return add(*opt, inlineValue);
        if (m_i + 1 >= m_args.size())
            failUsage(u"Missing value for '%1 <%2>'"_s.arg(longestName(*opt), opt->key), m_spec.usage,
                      m_spec.path);
        add(*opt, m_args[++m_i]);
    }

    // Grouped short flags (-af), or a short option with its value attached (-p8080:80).
    void readShortGroup(const QString &arg)
    {
        const OptionSpec *first = findOption(m_spec, arg.left(2));
        if (first && first->takesValue)
            return add(*first, arg.mid(2));
        QList<const OptionSpec *> group;
        for (qsizetype c = 1; c < arg.size(); ++c) {
            const OptionSpec *member = findOption(m_spec, u"-"_s + arg[c]);
            if (!member || member->takesValue)
                unknownOption(m_spec, u"-"_s + arg[c]);
            group.append(member);
        }
        for (const OptionSpec *member : group)
            add(*member, u"true"_s);
    }
};

ParsedArgs parseArgs(const CommandSpec &spec, const QStringList &args)
{
    return ArgReader(spec, args).read();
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
