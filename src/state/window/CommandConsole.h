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

// The console of a window (the last recorded command, its output and error) and its
// command log. Every part of the state records through it; nothing else writes these.
class CommandConsole : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastCommand READ lastCommand NOTIFY lastCommandChanged)
    Q_PROPERTY(QString lastOutput READ lastOutput NOTIFY lastOutputChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString lastRawError READ lastRawError NOTIFY lastRawErrorChanged)
    Q_PROPERTY(QList<moorline::LogEntry> logEntries READ logEntries NOTIFY logEntriesChanged)

  public:
    static constexpr int logCapacity = 1000;

    CommandConsole(std::shared_ptr<ToolRunner> runner, std::shared_ptr<Clock> clock,
                   QObject *parent = nullptr);

    QString lastCommand() const { return m_lastCommand; }
    QString lastOutput() const { return m_lastOutput; }
    QString lastError() const { return m_lastError; }
    QString lastRawError() const { return m_lastRawError; }
    QList<LogEntry> logEntries() const { return m_logEntries; }

    // Runs the tool and records the result the standard way; gives the result to
    // callers that want to react to it.
    QCoro::Task<CLIResult> runCommand(QStringList args, QString label);
    // Runs the tool, handing each piece of output that is valid text by itself to the
    // callbacks as it arrives. Logs one entry at the end (none when the tool could not be
    // started) and leaves the console fields to the caller. The result's output is
    // pretty-printed when it is JSON.
    QCoro::Task<CLIResult> runStreamingCommand(QStringList args, QString label,
                                               std::function<void(const QString &)> onOutput,
                                               std::function<void(const QString &)> onError,
                                               RunOptions options = {});
    // Runs any executable by path (its environment, when given, is the whole base of the
    // child's); records nothing: the caller records what the result means. The label names
    // the run for the caller's own recording.
    QCoro::Task<CLIResult> runTool(QString executableURL, QStringList arguments, QString label,
                                   std::optional<QProcessEnvironment> environment = std::nullopt,
                                   RunOptions options = {});
    // The standard recording of a finished run: output pretty-printed when it is JSON,
    // the friendly message for a failure.
    void recordResult(const QString &command, const CLIResult &result);
    // Sets the four console fields and logs the run (the log keeps the raw error).
    void recordRun(const QString &command, const QString &output, const QString &rawError,
                   const QString &friendlyError);
    // Records an outcome that is not a tool run: the error text is both raw and shown.
    void recordNote(const QString &command, const QString &output, const QString &error);
    // A list reload the user asked to see: leaves the raw error of the last run alone.
    void recordListOutput(const QString &command, const QString &output, const QString &rawError,
                          const QString &friendlyError);
    // Adds a line to the output of the last recorded command and logs it again.
    void appendToLastOutput(const QString &line);
    // A failed step that leaves the shown command and message alone: only the raw error
    // changes, and the log gets the step with no output.
    void recordRawError(const QString &command, const QString &rawError);
    // Shows a step in progress: the command and its output, no error, and no log entry.
    void showProgress(const QString &command, const QString &output,
                      const QString &friendlyError = QString());
    // Shows a run's fields while it is under way or once it has been logged elsewhere: the
    // four console fields, no log entry.
    void showRun(const QString &command, const QString &output, const QString &rawError,
                 const QString &friendlyError);
    // Adds a paragraph to the error of the last recorded run, shown and raw, and to its log
    // entry when that entry is the last one.
    void appendToLastError(const QString &paragraph);
    // Shows a message without recording a run (empty clears it).
    void showError(const QString &message);

    void appendLogEntry(const QString &command, const QString &output, const QString &error);
    void clearLogs();

  Q_SIGNALS:
    void lastCommandChanged();
    void lastOutputChanged();
    void lastErrorChanged();
    void lastRawErrorChanged();
    void logEntriesChanged();

  private:
    std::shared_ptr<ToolRunner> m_runner;
    std::shared_ptr<Clock> m_clock;
    Q_OBJECT_BINDABLE_PROPERTY(CommandConsole, QString, m_lastCommand, &CommandConsole::lastCommandChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandConsole, QString, m_lastOutput, &CommandConsole::lastOutputChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandConsole, QString, m_lastError, &CommandConsole::lastErrorChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandConsole, QString, m_lastRawError, &CommandConsole::lastRawErrorChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandConsole, QList<LogEntry>, m_logEntries,
                               &CommandConsole::logEntriesChanged)
};

// The non-empty ones of the two texts, joined with a line break.
QString joinNonEmpty(const QString &first, const QString &second);

} // namespace moorline
