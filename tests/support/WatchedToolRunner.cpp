#include "support/WatchedToolRunner.h"

#include "cli/ToolCommand.h"

using namespace Qt::StringLiterals;

namespace moorline::test {

QStringList WatchedToolRunner::commandLines() const
{
    QStringList lines;
    for (const Call &call : m_calls)
        lines.append(call.commandLine);
    return lines;
}

QStringList WatchedToolRunner::refused() const
{
    QStringList lines;
    for (const Call &call : m_calls)
        if (call.exitCode == usageErrorExitCode)
            lines.append(call.commandLine);
    return lines;
}

QCoro::Task<CLIResult> WatchedToolRunner::run(QStringList args, RunOptions options)
{
    const QString line = args.join(u' ');
    const auto inner = m_inner;
    CLIResult result = co_await inner->run(std::move(args), std::move(options));
    m_calls.append(Call{line, result.exitCode});
    co_return result;
}

QCoro::Task<CLIResult> WatchedToolRunner::runExecutable(QString program, QStringList arguments,
                                                        std::optional<QProcessEnvironment> environment,
                                                        RunOptions options)
{
    const auto inner = m_inner;
    co_return co_await inner->runExecutable(std::move(program), std::move(arguments), std::move(environment),
                                            std::move(options));
}

} // namespace moorline::test
