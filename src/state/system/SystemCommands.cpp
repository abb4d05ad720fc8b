#include "state/system/SystemCommands.h"

#include "cli/ToolCommand.h"

using namespace Qt::StringLiterals;

namespace moorline {

QCoro::Task<CLIResult> runSystemStart(std::shared_ptr<ToolRunner> runner)
{
    const QStringList startArguments{u"system"_s, u"start"_s};
    const QStringList kernelInstallOption{u"--enable-kernel-install"_s};
    co_return co_await runWithOptionIfKnown(runner, startArguments, kernelInstallOption);
}

QCoro::Task<SystemStatusReading> runSystemStatus(std::shared_ptr<ToolRunner> runner)
{
    const QStringList statusArguments{u"system"_s, u"status"_s};
    const QStringList formatOption{u"--format"_s, u"json"_s};
    SystemStatusReading reading;
    reading.result = co_await runWithOptionIfKnown(runner, statusArguments, formatOption);
    reading.status = readSystemStatus(reading.result.stdout, reading.result.stderr);
    co_return reading;
}

} // namespace moorline
