#include "state/window/CommandConsole.h"

#include "cli/StreamBuffer.h"
#include "cli/ToolCommand.h"
#include "state/window/ErrorMessage.h"
#include "json/PrettyPrint.h"

#include <QPointer>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace moorline {

CommandConsole::CommandConsole(std::shared_ptr<ToolRunner> runner, std::shared_ptr<Clock> clock,
                               QObject *parent)
    : QObject(parent), m_runner(std::move(runner)), m_clock(std::move(clock))
{
}

ConsoleEntry ConsoleEntry::fromResult(const QString &command, const CLIResult &result)
{
    return {command, prettyPrintedOutput(result.stdout), result.stderr,
            errorMessage(result.exitCode, result.stderr), runStatus(result)};
}

LogStatus ConsoleEntry::loggedStatus() const
{
    if (status)
        return *status;
    const bool failed = shownError ? !shownError->isEmpty() : !rawError.value_or(QString()).isEmpty();
    return {failed ? LogStatus::Failed : LogStatus::Succeeded};
}

LogStatus runStatus(const CLIResult &result)
{
    switch (result.ending) {
    case RunEnding::Cancelled:
        return {LogStatus::Cancelled};
    case RunEnding::TimedOut:
        return {LogStatus::TimedOut};
    case RunEnding::Exited:
        break;
    }
    if (result.exitCode == 0)
        return {LogStatus::Succeeded, 0};
    // -1: the tool could not be started, so it has no exit code.
    if (result.exitCode == -1)
        return {LogStatus::Failed};
    return {LogStatus::Failed, result.exitCode};
}

ConsoleEntry ConsoleEntry::note(const QString &command, const QString &output, const QString &error)
{
    return {command, output, error, error};
}

ConsoleEntry ConsoleEntry::withOutputLine(const QString &line) const
{
    ConsoleEntry entry = *this;
    entry.output = joinNonEmpty(output.value_or(QString()), line);
    return entry;
}

ConsoleEntry ConsoleEntry::withErrorParagraph(const QString &paragraph) const
{
    const auto withParagraph = [&paragraph](const std::optional<QString> &text) {
        return !text || text->isEmpty() ? paragraph : *text + u"\n\n"_s + paragraph;
    };
    ConsoleEntry entry = *this;
    entry.rawError = withParagraph(rawError);
    entry.shownError = withParagraph(shownError);
    entry.status = std::nullopt; // a problem told after the run: the step failed
    return entry;
}

ConsoleEntry CommandConsole::current() const
{
    return {m_lastCommand.value(), m_lastOutput.value(), m_lastRawError.value(), m_lastError.value()};
}

void CommandConsole::show(const ConsoleEntry &entry)
{
    if (entry.command)
        m_lastCommand = *entry.command;
    if (entry.output)
        m_lastOutput = *entry.output;
    if (entry.rawError)
        m_lastRawError = *entry.rawError;
    if (entry.shownError)
        m_lastError = *entry.shownError;
}

void CommandConsole::log(const ConsoleEntry &entry)
{
    QList<LogEntry> entries = m_logEntries.value();
    m_logEntries.setValueBypassingBindings({}); // keeps the list unshared, so appending copies nothing
    entries.append(LogEntry{QUuid::createUuid(), m_clock->now(), entry.command.value_or(QString()),
                            entry.output.value_or(QString()), entry.rawError.value_or(QString()),
                            entry.loggedStatus()});
    if (entries.size() > logCapacity)
        entries.remove(0, entries.size() - logCapacity);
    m_logEntries.setValueBypassingBindings(std::move(entries));
    m_logEntries.notify();
}

void CommandConsole::record(const ConsoleEntry &entry, LogAs logAs)
{
    const ConsoleEntry shownBefore = current();
    show(entry);
    if (logAs == LogAs::NewEntry)
        log(entry);
    else
        amendLastLogEntry(shownBefore, entry);
}

void CommandConsole::amendLastLogEntry(const ConsoleEntry &shownBefore, const ConsoleEntry &entry)
{
    QList<LogEntry> entries = m_logEntries.value();
    if (entries.isEmpty())
        return;
    LogEntry &last = entries.last();
    if (last.command != shownBefore.command || last.output != shownBefore.output ||
        last.error != shownBefore.rawError)
        return; // the console has moved on to another step meanwhile
    last.output = entry.output.value_or(QString());
    last.error = entry.rawError.value_or(QString());
    last.status = entry.loggedStatus();
    m_logEntries = entries;
}

void CommandConsole::clearLogs()
{
    m_logEntries = QList<LogEntry>();
}

void CommandConsole::showPlainResult(const QStringList &args, const CLIResult &result, const QString &text)
{
    if (result.exitCode != 0)
        return;
    const QStringList lines = result.stdout.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty() && !args.contains(line.trimmed()))
            return; // the tool said something of its own
    }
    show({std::nullopt, text, std::nullopt, std::nullopt});
}

QCoro::Task<CLIResult> CommandConsole::runCommand(QStringList args)
{
    const QString label = toolCommandText(args);
    return runCommand(std::move(args), label);
}

void CommandConsole::runStarts(const QString &label)
{
    QStringList running = m_runningCommands.value();
    running.append(label);
    m_runningCommands = running;
}

void CommandConsole::runEnds(const QString &label)
{
    QStringList running = m_runningCommands.value();
    running.removeOne(label);
    m_runningCommands = running;
}

QCoro::Task<CLIResult> CommandConsole::runCommand(QStringList args, QString label, RunOptions options)
{
    QPointer<CommandConsole> self(this);
    const auto runner = m_runner;
    runStarts(label);
    CLIResult result = co_await runner->run(args, options);
    if (self) {
        record(ConsoleEntry::fromResult(label, result));
        runEnds(label);
    }
    co_return result;
}

QCoro::Task<CLIResult> CommandConsole::runStreamingCommand(QStringList args, QString label,
                                                           std::function<void(const QString &)> onOutput,
                                                           std::function<void(const QString &)> onError,
                                                           RunOptions options)
{
    QPointer<CommandConsole> self(this);
    const auto runner = m_runner;
    // Each stream is decoded as it arrives (a character split across chunks is handed on
    // whole with the chunk that ends it); the result holds the whole output, decoded once.
    const auto handOn =
        [](std::function<void(const QString &)> deliver) -> std::function<void(const QByteArray &)> {
        if (!deliver)
            return {};
        return [deliver, decoder = std::make_shared<StreamDecoder>()](const QByteArray &chunk) {
            if (const QString text = decoder->decode(chunk); !text.isEmpty())
                deliver(text);
        };
    };
    options.onStandardOutput = handOn(std::move(onOutput));
    options.onStandardError = handOn(std::move(onError));
    runStarts(label);
    CLIResult result = co_await runner->run(args, options);
    if (self)
        runEnds(label);
    if (result.exitCode == -1 && result.ending == RunEnding::Exited)
        co_return result; // the tool could not be started: nothing to log
    result.stdout = prettyPrintedOutput(result.stdout);
    if (self)
        log({label, result.stdout, result.stderr, std::nullopt, runStatus(result)});
    co_return result;
}

QCoro::Task<CLIResult> CommandConsole::runTool(QString executableURL, QStringList arguments,
                                               std::optional<QProcessEnvironment> environment,
                                               RunOptions options)
{
    const auto runner = m_runner;
    co_return co_await runner->runExecutable(executableURL, arguments, environment, options);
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
