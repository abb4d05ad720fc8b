#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>

namespace sim {

// What an option's value must look like. The tool's parser refuses a value of the wrong kind
// before the command runs (exit 64).
enum class ValueKind {
    None,    // a flag: takes no value
    Text,    // any text
    Integer, // whole number between min and max
    Decimal, // a floating point number
    Choice,  // one of choices
};

struct OptionSpec {
    QString key;       // canonical name, e.g. "name"; also the value's name in messages
    QStringList names; // spellings, e.g. {"-n", "--name"}
    ValueKind kind = ValueKind::None;
    QString valueName = {};   // the name in "<...>" when it is not the key ("dir" for --workdir)
    QStringList choices = {}; // for Choice
    qint64 min = 0;           // for Integer
    qint64 max = 0;

    bool takesValue() const { return kind != ValueKind::None; }
    QString shownValueName() const { return valueName.isEmpty() ? key : valueName; }
};

// One positional argument; a repeated one takes every remaining positional.
struct Positional {
    QString label;
    bool required = true;
    bool repeated = false;
};

struct CommandSpec {
    QString path;  // "container list", used in the help hint
    QString usage; // text after "Usage: "
    QList<OptionSpec> options;
    QList<Positional> positionals = {};
    // When >= 0: once this many positionals are read, everything after them is passed
    // through untouched (the command and arguments of `run` and `exec`).
    int positionalsBeforePassthrough = -1;
};

class ParsedArgs {
  public:
    bool has(const QString &key) const { return m_values.contains(key); }
    QString value(const QString &key, const QString &fallback = QString()) const;
    QStringList values(const QString &key) const { return m_values.value(key); }
    // An Integer option's value (already checked by the parser), or fallback.
    qint64 integer(const QString &key, qint64 fallback) const;
    const QStringList &positionals() const { return m_positionals; }
    const QStringList &passthrough() const { return m_passthrough; }

  private:
    friend class ArgReader;
    QHash<QString, QStringList> m_values;
    QStringList m_positionals;
    QStringList m_passthrough;
};

// Parses args like the tool's argument parser: unknown options, missing values, values of the
// wrong kind and missing or extra positionals end the invocation with the tool's usage error
// (exit 64).
ParsedArgs parseArgs(const CommandSpec &spec, const QStringList &args);

// The --format value (table by default; the parser has checked it). yaml and toml, which the
// stand-in does not write, fail with a clear message.
QString formatOption(const ParsedArgs &parsed, const CommandSpec &spec);

// A usage error of spec: "Error: <message>", its usage line and help hint; exit 64.
[[noreturn]] void failSpecUsage(const CommandSpec &spec, const QString &message);

OptionSpec flag(const QString &key, const QStringList &names);
OptionSpec option(const QString &key, const QStringList &names);
OptionSpec integerOption(const QString &key, const QStringList &names, qint64 min, qint64 max);
OptionSpec decimalOption(const QString &key, const QStringList &names);
OptionSpec choiceOption(const QString &key, const QStringList &names, const QStringList &choices);
// --format json|table|yaml|toml, as every list command has it.
OptionSpec formatFlag();
// The same option with another name in "<...>".
OptionSpec named(OptionSpec spec, const QString &valueName);

// Ranges of the tool's integer types.
constexpr qint64 int32Min = -2147483648LL;
constexpr qint64 int32Max = 2147483647LL;
constexpr qint64 uint32Max = 4294967295LL;
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();

} // namespace sim
