#include "cli/ToolCommand.h"

namespace moorline {

namespace {

// Runs the first command line; only a usage error makes it run the second one instead.
QCoro::Task<CLIResult> runSecondOnUsageError(std::shared_ptr<ToolRunner> runner, QStringList first,
                                             QStringList second)
{
    CLIResult result = co_await runner->run(first);
    if (result.exitCode != usageErrorExitCode)
        co_return result;
    co_return co_await runner->run(second);
}

} // namespace

QCoro::Task<CLIResult> runWithOptionIfKnown(std::shared_ptr<ToolRunner> runner, QStringList arguments,
                                            QStringList option)
{
    QStringList withOption = arguments + option;
    return runSecondOnUsageError(std::move(runner), std::move(withOption), std::move(arguments));
}

QCoro::Task<CLIResult> runWithOptionIfNeeded(std::shared_ptr<ToolRunner> runner, QStringList arguments,
                                             QStringList option)
{
    QStringList withOption = arguments + option;
    return runSecondOnUsageError(std::move(runner), std::move(arguments), std::move(withOption));
}

} // namespace moorline
