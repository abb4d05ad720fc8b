#include "state/window/CommandConsole.h"

#include "cli/ProcessLauncher.h"
#include "state/window/ErrorMessage.h"
#include "json/PrettyPrint.h"

#include <QPointer>
#include <QUuid>

namespace moorline {

CommandConsole::CommandConsole(std::shared_ptr<ToolRunner> runner, std::shared_ptr<Clock> clock,
                               QObject *parent)
    : QObject(parent), m_runner(std::move(runner)), m_clock(std::move(clock))
{
}

QCoro::Task<CLIResult> CommandConsole::runCommand(QStringList args, QString label)
{
    QPointer<CommandConsole> self(this);
    const auto runner = m_runner;
    CLIResult result = co_await runner->run(args);
    if (self)
        recordResult(label, result);
    co_return result;
}

QCoro::Task<CLIResult> CommandConsole::runStreamingCommand(QStringList args, QString label,
                                                           std::function<void(const QString &)> onOutput,
                                                           std::function<void(const QString &)> onError,
                                                           RunOptions options)
{
    QPointer<CommandConsole> self(this);
    const auto runner = m_runner;
    // A chunk is handed on only when it is valid text by itself (a character split across
    // chunks reaches no callback); the result holds the whole output, decoded once.
    const auto handOn =
        [](std::function<void(const QString &)> deliver) -> std::function<void(const QByteArray &)> {
        if (!deliver)
            return {};
        return [deliver](const QByteArray &chunk) {
            if (const auto text = decodeUtf8Strict(chunk))
                deliver(*text);
        };
    };
    options.onStandardOutput = handOn(std::move(onOutput));
    options.onStandardError = handOn(std::move(onError));
    CLIResult result = co_await runner->run(args, options);
    if (result.exitCode == -1 && result.ending == RunEnding::Exited)
        co_return result; // the tool could not be started: nothing to log
    result.stdout = prettyPrintedOutput(result.stdout);
    if (self)
        appendLogEntry(label, result.stdout, result.stderr);
    co_return result;
}

QCoro::Task<CLIResult> CommandConsole::runTool(QString executableURL, QStringList arguments, QString label,
                                               std::optional<QProcessEnvironment> environment,
                                               RunOptions options)
{
    Q_UNUSED(label)
    const auto runner = m_runner;
    co_return co_await runner->runExecutable(executableURL, arguments, environment, options);
}

void CommandConsole::recordResult(const QString &command, const CLIResult &result)
{
    recordRun(command, prettyPrintedOutput(result.stdout), result.stderr,
              errorMessage(result.exitCode, result.stderr));
}

void CommandConsole::recordRun(const QString &command, const QString &output, const QString &rawError,
                               const QString &friendlyError)
{
    m_lastCommand = command;
    m_lastOutput = output;
    m_lastRawError = rawError;
    m_lastError = friendlyError;
    appendLogEntry(command, output, rawError);
}

void CommandConsole::recordNote(const QString &command, const QString &output, const QString &error)
{
    recordRun(command, output, error, error);
}

void CommandConsole::recordListOutput(const QString &command, const QString &output, const QString &rawError,
                                      const QString &friendlyError)
{
    m_lastCommand = command;
    m_lastOutput = output;
    m_lastError = friendlyError;
    appendLogEntry(command, output, rawError);
}

void CommandConsole::appendToLastOutput(const QString &line)
{
    m_lastOutput = joinNonEmpty(m_lastOutput, line);
    appendLogEntry(m_lastCommand, m_lastOutput, m_lastRawError);
}

void CommandConsole::recordRawError(const QString &command, const QString &rawError)
{
    m_lastRawError = rawError;
    appendLogEntry(command, QString(), rawError);
}

void CommandConsole::showProgress(const QString &command, const QString &output, const QString &friendlyError)
{
    m_lastCommand = command;
    m_lastOutput = output;
    m_lastRawError = QString();
    m_lastError = friendlyError;
}

void CommandConsole::showRun(const QString &command, const QString &output, const QString &rawError,
                             const QString &friendlyError)
{
    m_lastCommand = command;
    m_lastOutput = output;
    m_lastRawError = rawError;
    m_lastError = friendlyError;
}

void CommandConsole::appendToLastError(const QString &paragraph)
{
    const auto withParagraph = [&paragraph](const QString &text) {
        return text.isEmpty() ? paragraph : text + QStringLiteral("\n\n") + paragraph;
    };
    m_lastError = withParagraph(m_lastError);
    m_lastRawError = withParagraph(m_lastRawError);
    QList<LogEntry> entries = m_logEntries.value();
    if (entries.isEmpty() || entries.last().command != m_lastCommand.value())
        return;
    entries.last().error = withParagraph(entries.last().error);
    m_logEntries = entries;
}

void CommandConsole::showError(const QString &message)
{
    m_lastError = message;
}

void CommandConsole::appendLogEntry(const QString &command, const QString &output, const QString &error)
{
    QList<LogEntry> entries = m_logEntries.value();
    m_logEntries.setValueBypassingBindings({}); // keeps the list unshared, so appending copies nothing
    entries.append(LogEntry{QUuid::createUuid(), m_clock->now(), command, output, error});
    if (entries.size() > logCapacity)
        entries.remove(0, entries.size() - logCapacity);
    m_logEntries.setValueBypassingBindings(std::move(entries));
    m_logEntries.notify();
}

void CommandConsole::clearLogs()
{
    m_logEntries = QList<LogEntry>();
}

QString joinNonEmpty(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + u'\n' + second;
}

} // namespace moorline
