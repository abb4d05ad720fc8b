#pragma once

// What the commands share: the service check, lookups of several names, commands that act on
// several names or --all, and the common shapes of their output.

#include "ArgParser.h"
#include "StateStore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>

namespace sim {

// Loads the state (locked for an update when forUpdate) and fails like the tool when the
// service is down.
void requireService(StateStore &store, bool forUpdate, const QString &wrapperMessage = QString());

// "Missing expected argument '<label> ...'" when no positional and no --all was given.
void requireNamesOrAll(const ParsedArgs &parsed, const CommandSpec &spec, const QString &label);
// The positionals, or with --all the names all() gives.
QStringList namesOrAll(const ParsedArgs &parsed, const std::function<QStringList()> &all);

// Looks each name up once (find gives an empty object for a missing one) and prints the pretty
// JSON array of what it found, or fails with "<noun> not found: a, b" (the missing names,
// sorted). The array is in the names' order, or in an arbitrary one (see Order.h).
void printFoundOrFail(const StateStore &store, const QStringList &names,
                      const std::function<QJsonObject(const QString &)> &find, const QString &noun,
                      bool arbitrary);

// `<noun> inspect NAME...` over the state's section of that noun (plural): a pretty array of
// the resources, or "<noun> not found: a, b" (sorted) when any name is missing.
void inspectNamedResources(StateStore &store, const QStringList &args, const QString &noun,
                           const QString &argumentLabel, QJsonObject (*resource)(const QJsonObject &record),
                           bool arbitrary);

// What acting on one name of a batch gave: text for stdout and/or an error for the final message.
struct BatchStep {
    QByteArray printed;
    QString error;

    static BatchStep line(const QString &text) { return {text.toUtf8() + '\n', {}}; }
    static BatchStep failed(const QString &error) { return {{}, error}; }
};

// A command over several names: acts on each in turn, then saves the state, writes what the
// steps printed, runs afterOutput, and fails when any step failed, with failureText's %1 replaced
// by the errors joined by separator.
struct Batch {
    QStringList names;
    std::function<BatchStep(const QString &name)> act;
    QString failureText = QStringLiteral("%1");
    QString separator = QStringLiteral("\n");
    std::function<void(const QByteArray &printed)> afterOutput;
    // The names are handled in an arbitrary order (see Order.h), as when the tool acts on
    // them concurrently.
    bool arbitraryOrder = false;

    // For steps whose errors are quoted names, listed with ", " in text.
    void failWithNames(const QString &text)
    {
        failureText = text;
        separator = QStringLiteral(", ");
    }
};
void runBatch(StateStore &store, const Batch &batch);
// A step that removes a named volume or network: its record in the state's section and its
// folder of the same name; prints the name.
BatchStep removeNamedRecord(StateStore &store, const QString &section, const QString &name);

// Fails with failureText (%1: the names that records lacks, quoted) when any name is missing.
void failIfMissing(const QStringList &names, const QJsonObject &records, const QString &failureText);
// --scheme is checked when the command runs: http, https or auto.
void checkScheme(const ParsedArgs &parsed);
// Whether --progress (auto by default) draws plain lines on stderr, which is a pipe here: the
// animated modes draw nothing when stderr is not a terminal.
bool drawsPlainProgress(const ParsedArgs &parsed);

// "\"name\"": a name as the tool lists it in its errors.
QString quoted(const QString &name);

// The "Reclaimed <size> in disk space" line on stderr, after what stdout has so far.
void printReclaimed(qint64 bytes);
// The -q form of a list: one line each.
void writeLines(const QStringList &lines);
// A JSON list from elements already written compactly: "[a,b]" and a line break.
void writeJsonList(const QList<QByteArray> &elements);
// "key=value" arguments (--label, --opt) as an object; a later key wins.
QJsonObject keyValueObject(const QStringList &pairs);

} // namespace sim
