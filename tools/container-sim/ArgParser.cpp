#include "ArgParser.h"

#include "Cli.h"

#include <QRegularExpression>

#include <algorithm>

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

int editDistance(const QString &a, const QString &b)
{
    QList<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The closest long spelling within an edit distance of 3, as the parser suggests it.
QString suggestion(const CommandSpec &spec, const QString &typed)
{
    QStringList candidates{u"--debug"_s, u"--help"_s};
    for (const OptionSpec &opt : spec.options) {
        for (const QString &name : opt.names) {
            if (name.startsWith(u"--"_s))
                candidates.append(name);
        }
    }
    QString best;
    int bestDistance = 4;
    for (const QString &candidate : candidates) {
        const int distance = editDistance(candidate, typed);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

QString quotedChoices(const QStringList &choices)
{
    QStringList quoted;
    for (const QString &choice : choices)
        quoted.append(u'\'' + choice + u'\'');
    if (quoted.size() < 2)
        return quoted.join(QString());
    return quoted.mid(0, quoted.size() - 1).join(u", "_s) + u" or "_s + quoted.last();
}

// Whether text is a value of the option's kind.
bool acceptsValue(const OptionSpec &opt, const QString &text)
{
    switch (opt.kind) {
    case ValueKind::Integer: {
        static const QRegularExpression digits(u"^[+-]?[0-9]+$"_s);
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        return digits.match(text).hasMatch() && ok && number >= opt.min && number <= opt.max;
    }
    case ValueKind::Decimal: {
        bool ok = false;
        text.toDouble(&ok);
        return ok && !text.contains(u' ');
    }
    case ValueKind::Choice:
        return opt.choices.contains(text);
    default:
        return true;
    }
}

} // namespace

QString ParsedArgs::value(const QString &key, const QString &fallback) const
{
    const QStringList list = m_values.value(key);
    return list.isEmpty() ? fallback : list.last();
}

qint64 ParsedArgs::integer(const QString &key, qint64 fallback) const
{
    return has(key) ? value(key).toLongLong() : fallback;
}

void failSpecUsage(const CommandSpec &spec, const QString &message)
{
    failUsage(message, spec.usage, spec.path);
}

OptionSpec flag(const QString &key, const QStringList &names)
{
    return OptionSpec{key, names};
}

OptionSpec option(const QString &key, const QStringList &names)
{
    return OptionSpec{key, names, ValueKind::Text};
}

OptionSpec integerOption(const QString &key, const QStringList &names, qint64 min, qint64 max)
{
    OptionSpec spec{key, names, ValueKind::Integer};
    spec.min = min;
    spec.max = max;
    return spec;
}

OptionSpec decimalOption(const QString &key, const QStringList &names)
{
    return OptionSpec{key, names, ValueKind::Decimal};
}

OptionSpec choiceOption(const QString &key, const QStringList &names, const QStringList &choices)
{
    OptionSpec spec{key, names, ValueKind::Choice};
    spec.choices = choices;
    return spec;
}

OptionSpec formatFlag()
{
    return choiceOption(u"format"_s, {u"--format"_s}, {u"json"_s, u"table"_s, u"yaml"_s, u"toml"_s});
}

OptionSpec named(OptionSpec spec, const QString &valueName)
{
    spec.valueName = valueName;
    return spec;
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
            if (optionsEnded || !looksLikeOption(arg))
                m_parsed.m_positionals.append(arg);
            else if (arg == u"--"_s)
                optionsEnded = true;
            else if (arg == u"-h"_s || arg == u"--help"_s)
                help();
            else if (arg != u"--debug"_s)
                readOption(arg);
        }
        checkPositionals();
        return m_parsed;
    }

  private:
    const CommandSpec &m_spec;
    const QStringList &m_args;
    ParsedArgs m_parsed;
    qsizetype m_i = 0;

    static bool looksLikeOption(const QString &arg) { return arg.size() >= 2 && arg.startsWith(u'-'); }

    [[noreturn]] void help()
    {
        writeOut((u"USAGE: "_s + m_spec.usage + u"\n"_s).toUtf8());
        throw CliExit{0, {}};
    }

    [[noreturn]] void unknownOption(const QString &name)
    {
        const QString close = name.startsWith(u"--"_s) ? suggestion(m_spec, name) : QString();
        failSpecUsage(m_spec, close.isEmpty()
                                  ? u"Unknown option '%1'"_s.arg(name)
                                  : u"Unknown option '%1'. Did you mean '%2'?"_s.arg(name, close));
    }

    void add(const OptionSpec &opt, const QString &typedName, const QString &value)
    {
        if (opt.takesValue() && !acceptsValue(opt, value)) {
            QString message =
                u"The value '%1' is invalid for '%2 <%3>'"_s.arg(value, typedName, opt.shownValueName());
            if (opt.kind == ValueKind::Choice)
                message += u". Please provide one of %1."_s.arg(quotedChoices(opt.choices));
            failSpecUsage(m_spec, message);
        }
        m_parsed.m_values[opt.key].append(value);
    }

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
            unknownOption(name);
        if (!opt->takesValue()) {
            if (hasInline)
                failSpecUsage(m_spec,
                              u"The option '%1' does not take any value, but '%2' was specified."_s.arg(
                                  name, inlineValue));
            return add(*opt, name, u"true"_s);
        }
        if (hasInline)
            return add(*opt, name, inlineValue);
        // The next word is the value unless it is missing or reads as an option itself.
        if (m_i + 1 >= m_args.size() || looksLikeOption(m_args[m_i + 1]))
            failSpecUsage(m_spec, u"Missing value for '%1 <%2>'"_s.arg(name, opt->shownValueName()));
        add(*opt, name, m_args[++m_i]);
    }

    // Grouped short flags (-af), or a short option with its value attached (-p8080:80).
    void readShortGroup(const QString &arg)
    {
        const OptionSpec *first = findOption(m_spec, arg.left(2));
        if (first && first->takesValue())
            return add(*first, arg.left(2), arg.mid(2));
        QList<const OptionSpec *> group;
        for (qsizetype c = 1; c < arg.size(); ++c) {
            const OptionSpec *member = findOption(m_spec, u"-"_s + arg[c]);
            if (!member || member->takesValue())
                unknownOption(u"-"_s + arg[c]);
            group.append(member);
        }
        for (const OptionSpec *member : group)
            add(*member, member->names.first(), u"true"_s);
    }

    // Missing and extra positionals, as the parser reports them.
    void checkPositionals()
    {
        const QStringList &given = m_parsed.m_positionals;
        qsizetype index = 0;
        for (const Positional &p : m_spec.positionals) {
            const QString label = u"<"_s + p.label + (p.repeated ? u"> ..."_s : u">"_s);
            if (p.required && index >= given.size())
                failSpecUsage(m_spec, u"Missing expected argument '%1'"_s.arg(label));
            if (p.repeated) {
                index = given.size();
                break;
            }
            ++index;
        }
        const QStringList extra = given.mid(std::min(index, given.size()));
        if (extra.size() == 1)
            failSpecUsage(m_spec, u"Unexpected argument '%1'"_s.arg(extra.first()));
        if (extra.size() > 1)
            failSpecUsage(m_spec,
                          u"%1 unexpected arguments: '%2'"_s.arg(extra.size()).arg(extra.join(u"', '"_s)));
    }
};

ParsedArgs parseArgs(const CommandSpec &spec, const QStringList &args)
{
    return ArgReader(spec, args).read();
}

QString formatOption(const ParsedArgs &parsed, const CommandSpec &spec)
{
    Q_UNUSED(spec);
    const QString format = parsed.value(u"format"_s, u"table"_s);
    if (format == u"yaml"_s || format == u"toml"_s)
        fail(u"the stand-in container tool does not write %1 output; use --format json or table"_s.arg(
            format));
    return format;
}

} // namespace sim
