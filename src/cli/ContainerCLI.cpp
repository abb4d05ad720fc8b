#include "cli/ContainerCLI.h"

#include "cli/ProcessLauncher.h"
#include "platform/Executables.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// The line a run that ended early adds to its standard error, so the console and the
// log say why it stopped.
QString endingNote(const ProcessOutcome &outcome, const RunOptions &options)
{
    switch (outcome.ending) {
    case RunEnding::Cancelled:
        return u"Cancelled."_s;
    case RunEnding::TimedOut: {
        const auto seconds = options.timeLimit ? options.timeLimit->count() / 1000.0 : 0.0;
        return u"Timed out after %1 s."_s.arg(seconds);
    }
    case RunEnding::Exited:
        if (outcome.signal > 0)
            return u"The tool was ended by signal %1 (%2)."_s.arg(outcome.signal)
                .arg(QString::fromLocal8Bit(strsignal(outcome.signal)));
        break;
    }
    return {};
}

CLIResult resultFrom(const ProcessOutcome &outcome, const RunOptions &options)
{
    CLIResult result;
    result.ending = outcome.ending;
    if (!outcome.started) {
        // Not started: it could not be, or it was cancelled before it was.
        result.exitCode = -1;
        result.stderr = outcome.launchError;
    } else {
        result.exitCode = outcome.exitCode;
        if (options.keepStandardOutputBytes)
            result.stdoutBytes = outcome.standardOutput;
        else
            result.stdout = decodeUtf8Strict(outcome.standardOutput).value_or(QString());
        result.stderr = decodeUtf8Strict(outcome.standardError).value_or(QString());
    }
    if (const QString note = endingNote(outcome, options); !note.isEmpty()) {
        if (!result.stderr.isEmpty() && !result.stderr.endsWith(u'\n'))
            result.stderr += u'\n';
        result.stderr += note;
    }
    return result;
}

// Decoding output of a few megabytes takes long enough to stall the window: above
// this size it happens on a worker thread.
constexpr qsizetype backgroundDecodeThreshold = 1 << 20;

// Runs the child and builds its result.
QCoro::Task<CLIResult> launchAndDecode(ProcessRequest request)
{
    const RunOptions options = request.options;
    const ProcessOutcome outcome = co_await launchProcess(std::move(request));
    const qsizetype textBytes =
        outcome.standardError.size() + (options.keepStandardOutputBytes ? 0 : outcome.standardOutput.size());
    if (textBytes < backgroundDecodeThreshold)
        co_return resultFrom(outcome, options);
    QFuture<CLIResult> decoding = QtConcurrent::run(&resultFrom, outcome, options);
    co_return co_await decoding;
}

ProcessRequest processRequest(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment, const RunOptions &options)
{
    return ProcessRequest{program, arguments, environment, options.onStandardOutput, options.onStandardError,
                          options};
}

} // namespace

ContainerCLI::ContainerCLI(QStringList candidatePaths) : m_candidatePaths(std::move(candidatePaths)) {}

QStringList ContainerCLI::defaultCandidatePaths()
{
    QStringList paths;
    const QString named = qEnvironmentVariable(qPrintable(toolOverrideVariable));
    if (!named.isEmpty())
        paths.append(named);
    paths.append(fixedCandidatePaths);
    return paths;
}

std::optional<QString> ContainerCLI::containerExecutableURL() const
{
    return firstExecutableFile(m_candidatePaths);
}

QProcessEnvironment ContainerCLI::toolEnvironment(const std::optional<QProcessEnvironment> &base)
{
    QProcessEnvironment environment = base ? *base : QProcessEnvironment::systemEnvironment();
    const QString pathKey = u"PATH"_s;
    const QString path = environment.value(pathKey);
    if (path.isEmpty())
        environment.insert(pathKey, defaultSearchPath);
    else if (!path.contains(u"/usr/local/bin") && !path.contains(u"/opt/homebrew/bin"))
        environment.insert(pathKey, path + u':' + defaultSearchPath);
    return environment;
}

std::pair<QString, QStringList> ContainerCLI::toolInvocation(const QStringList &args) const
{
    if (const auto tool = containerExecutableURL())
        return {*tool, args};
    return {fallbackLauncher, QStringList{u"container"_s} + args};
}

QCoro::Task<CLIResult> ContainerCLI::run(QStringList args, RunOptions options)
{
    auto [program, arguments] = toolInvocation(args);
    co_return co_await launchAndDecode(processRequest(program, arguments, toolEnvironment(), options));
}

QCoro::Task<CLIResult> ContainerCLI::runExecutable(QString program, QStringList arguments,
                                                   std::optional<QProcessEnvironment> environment,
                                                   RunOptions options)
{
    co_return co_await launchAndDecode(
        processRequest(program, arguments, toolEnvironment(environment), options));
}

} // namespace moorline
