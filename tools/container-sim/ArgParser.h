#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace sim {

struct OptionSpec {
    QString key;       // canonical name, e.g. "name"
    QStringList names; // spellings, e.g. {"-n", "--name"}
    bool takesValue = false;
};

struct CommandSpec {
    QString path;  // "container list", used in the help hint
    QString usage; // text after "Usage: "
    QList<OptionSpec> options;
    // When >= 0: once this many positionals are read, everything after them is passed
    // through untouched (the command and arguments of `run` and `exec`).
    int positionalsBeforePassthrough = -1;
};

class ParsedArgs {
  public:
    bool has(const QString &key) const { return m_values.contains(key); }
    QString value(const QString &key, const QString &fallback = QString()) const;
    QStringList values(const QString &key) const { return m_values.value(key); }
    const QStringList &positionals() const { return m_positionals; }
    const QStringList &passthrough() const { return m_passthrough; }

  private:
    friend class ArgReader;
    QHash<QString, QStringList> m_values;
    QStringList m_positionals;
    QStringList m_passthrough;
};

// Parses args like the tool's argument parser; errors end the invocation with exit 64.
ParsedArgs parseArgs(const CommandSpec &spec, const QStringList &args);

// Validates a --format value (json, table, yaml, toml) with the tool's message.
// The --format value (table by default); unknown values fail like the tool, and yaml or
// toml, which the stand-in does not write, fail with a clear message.
QString formatOption(const ParsedArgs &parsed, const CommandSpec &spec);
// The one positional argument <label>; none or more fail like the tool.
QString singlePositional(const ParsedArgs &parsed, const CommandSpec &spec, const QString &label);

OptionSpec flag(const QString &key, const QStringList &names);
OptionSpec option(const QString &key, const QStringList &names);

} // namespace sim
