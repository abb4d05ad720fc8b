#pragma once

#include "cli/CLIResult.h"
#include "cli/ToolRunner.h"
#include "state/window/Clock.h"
#include "state/window/LogEntry.h"

#include <QList>
#include <QObject>
#include <QProperty>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace moorline {

// One step as the console shows it and the command log keeps it. A field left unset is left
// as it was by `show` and logged empty by `log`.
struct ConsoleEntry {
    std::optional<QString> command = std::nullopt;
    std::optional<QString> output = std::nullopt;
    // The standard error as the tool wrote it: what the log keeps.
    std::optional<QString> rawError = std::nullopt;
    // The message the console shows for it.
    std::optional<QString> shownError = std::nullopt;
    // How the step ended, for the log; unset, a step with an error to show (or, showing
    // none, with a raw error) failed.
    std::optional<LogStatus> status = std::nullopt;

    // A finished tool run: output pretty-printed when it is JSON, the friendly message for a failure.
    static ConsoleEntry fromResult(const QString &command, const CLIResult &result);
    // An outcome that is not a tool run: the error text is both raw and shown.
    static ConsoleEntry note(const QString &command, const QString &output, const QString &error);
    // How the entry's step ended, its own status or the one its error texts tell.
    LogStatus loggedStatus() const;
    // This entry with a line added to its output.
    ConsoleEntry withOutputLine(const QString &line) const;
    // This entry with a paragraph added to its raw and its shown error.
    ConsoleEntry withErrorParagraph(const QString &paragraph) const;
};

// How `record` adds to the command log.
enum class LogAs {
    NewEntry,
    // Takes the place of the last log entry when that entry is what the console showed until
    // now (a later word on the same run); the log is left alone otherwise.
    AmendmentOfLast,
};

// The console of a window (the last recorded command, its output and error) and its
// command log. Every part of the state records through it; nothing else writes these.
class CommandConsole : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastCommand READ lastCommand NOTIFY lastCommandChanged)
    Q_PROPERTY(QString lastOutput READ lastOutput NOTIFY lastOutputChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString lastRawError READ lastRawError NOTIFY lastRawErrorChanged)
    Q_PROPERTY(QList<moorline::LogEntry> logEntries READ logEntries NOTIFY logEntriesChanged)
    Q_PROPERTY(QStringList runningCommands READ runningCommands NOTIFY runningCommandsChanged)

  public:
    static constexpr int logCapacity = 1000;

    CommandConsole(std::shared_ptr<ToolRunner> runner, std::shared_ptr<Clock> clock,
                   QObject *parent = nullptr);

    QString lastCommand() const { return m_lastCommand; }
    QString lastOutput() const { return m_lastOutput; }
    QString lastError() const { return m_lastError; }
    QString lastRawError() const { return m_lastRawError; }
    QList<LogEntry> logEntries() const { return m_logEntries; }
    // The runs of runCommand and runStreamingCommand under way, by their labels, oldest first:
    // what the console will show next.
    QStringList runningCommands() const { return m_runningCommands; }
    // What the console shows, every field set.
    ConsoleEntry current() const;

    // Sets the console fields the entry sets; logs nothing.
    void show(const ConsoleEntry &entry);
    // Appends the entry to the command log (its command, output and raw error); shows nothing.
    void log(const ConsoleEntry &entry);
    // Shows the entry, then logs it.
    void record(const ConsoleEntry &entry, LogAs logAs = LogAs::NewEntry);
    void clearLogs();
    // For a run just recorded: when it succeeded and printed nothing but names it was given
    // (as `volume delete data` prints "data"), shows `text` as its output instead, a plain
    // word on what happened ("Deleted volume data"). The log keeps what the tool printed.
    void showPlainResult(const QStringList &args, const CLIResult &result, const QString &text);

    // Runs the tool and records the result; gives the result to callers that want to react
    // to it. The run is named by its arguments (toolCommandText) unless a label is given; the
    // options may give it standard input.
    QCoro::Task<CLIResult> runCommand(QStringList args);
    QCoro::Task<CLIResult> runCommand(QStringList args, QString label, RunOptions options = {});
    // Runs the tool, handing its output to the callbacks as text as it arrives (each stream
    // decoded as one, so a character split between chunks comes whole). Logs one entry under the label at the
    // end (none when the tool could not be started) and leaves the console fields to the caller. The result's
    // output is pretty-printed when it is JSON.
    QCoro::Task<CLIResult> runStreamingCommand(QStringList args, QString label,
                                               std::function<void(const QString &)> onOutput,
                                               std::function<void(const QString &)> onError,
                                               RunOptions options = {});
    // Runs any executable by path (its environment, when given, is the whole base of the
    // child's); records nothing: the caller records what the result means.
    QCoro::Task<CLIResult> runTool(QString executableURL, QStringList arguments,
                                   std::optional<QProcessEnvironment> environment = std::nullopt,
                                   RunOptions options = {});

  Q_SIGNALS:
    void lastCommandChanged();
    void lastOutputChanged();
    void lastErrorChanged();
    void lastRawErrorChanged();
    void logEntriesChanged();
    void runningCommandsChanged();

  private:
    void runStarts(const QString &label);
    void runEnds(const QString &label);

    // Replaces the last log entry's output and error when it holds what the console shows.
    void amendLastLogEntry(const ConsoleEntry &shownBefore, const ConsoleEntry &entry);

    std::shared_ptr<ToolRunner> m_runner;
    std::shared_ptr<Clock> m_clock;
    Q_OBJECT_BINDABLE_PROPERTY(CommandConsole, QString, m_lastCommand, &CommandConsole::lastCommandChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandConsole, QString, m_lastOutput, &CommandConsole::lastOutputChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandConsole, QString, m_lastError, &CommandConsole::lastErrorChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandConsole, QString, m_lastRawError, &CommandConsole::lastRawErrorChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandConsole, QList<LogEntry>, m_logEntries,
                               &CommandConsole::logEntriesChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandConsole, QStringList, m_runningCommands,
                               &CommandConsole::runningCommandsChanged)
};

// How a tool run ended.
LogStatus runStatus(const CLIResult &result);

// The non-empty ones of the two texts, joined with a line break.
QString joinNonEmpty(const QString &first, const QString &second);

} // namespace moorline
