#include "cli/ContainerCLI.h"

#include "cli/ProcessLauncher.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace moorline {

namespace {

std::optional<QStringList> &candidateOverride()
{
    static std::optional<QStringList> paths;
    return paths;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

CLIResult resultFrom(const ProcessOutcome &outcome)
{
    if (!outcome.started)
        return CLIResult{-1, QString(), outcome.launchError};
    return CLIResult{outcome.exitCode, decodeUtf8Strict(outcome.standardOutput).value_or(QString()),
                     decodeUtf8Strict(outcome.standardError).value_or(QString())};
}

// Decoding output of a few megabytes takes long enough to stall the window: above
// this size it happens on a worker thread.
constexpr qsizetype backgroundDecodeThreshold = 1 << 20;

// Runs the child and builds its result.
QCoro::Task<CLIResult> launchAndDecode(ProcessRequest request)
{
    const ProcessOutcome outcome = co_await launchProcess(std::move(request));
    if (outcome.standardOutput.size() + outcome.standardError.size() < backgroundDecodeThreshold)
        co_return resultFrom(outcome);
    QFuture<CLIResult> decoding = QtConcurrent::run(&resultFrom, outcome);
    co_return co_await decoding;
}

} // namespace

ContainerCLI &ContainerCLI::shared()
{
    static ContainerCLI instance;
    return instance;
}

QStringList ContainerCLI::candidatePaths()
{
    if (candidateOverride())
        return *candidateOverride();
    QStringList paths;
    const QString named = qEnvironmentVariable(qPrintable(toolOverrideVariable));
    if (!named.isEmpty())
        paths.append(named);
    paths.append(fixedCandidatePaths);
    return paths;
}

void ContainerCLI::setCandidatePathsOverride(std::optional<QStringList> paths)
{
    candidateOverride() = std::move(paths);
}

std::optional<QString> ContainerCLI::containerExecutableURL()
{
    for (const QString &path : candidatePaths()) {
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

QProcessEnvironment ContainerCLI::toolEnvironment(const std::optional<QProcessEnvironment> &base)
{
    QProcessEnvironment environment = base ? *base : QProcessEnvironment::systemEnvironment();
    const QString pathKey = QStringLiteral("PATH");
    const QString path = environment.value(pathKey);
    if (path.isEmpty())
        environment.insert(pathKey, defaultSearchPath);
    else if (!path.contains(u"/usr/local/bin") && !path.contains(u"/opt/homebrew/bin"))
        environment.insert(pathKey, path + u':' + defaultSearchPath);
    return environment;
}

std::pair<QString, QStringList> ContainerCLI::toolInvocation(const QStringList &args)
{
    if (const auto tool = containerExecutableURL())
        return {*tool, args};
    return {fallbackLauncher, QStringList{QStringLiteral("container")} + args};
}

QCoro::Task<CLIResult> ContainerCLI::run(QStringList args)
{
    auto [program, arguments] = toolInvocation(args);
    ProcessRequest request{program, arguments, toolEnvironment(), {}, {}};
    co_return co_await launchAndDecode(std::move(request));
}

QCoro::Task<CLIResult> ContainerCLI::runExecutable(QString program, QStringList arguments,
                                                   std::optional<QProcessEnvironment> environment)
{
    ProcessRequest request{program, arguments, toolEnvironment(environment), {}, {}};
    co_return co_await launchAndDecode(std::move(request));
}

} // namespace moorline
