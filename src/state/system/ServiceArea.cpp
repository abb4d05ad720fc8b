#include "state/system/ServiceArea.h"

#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"

#include <QPointer>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QStringList statusArguments{u"system"_s, u"status"_s};
constexpr qint32 usageErrorExitCode = 64;

// Starts the service. Without a configured kernel, `system start` asks on its terminal
// whether to install the recommended one and, having none, fails once the service is up:
// the option answers yes up front. A tool that does not know the option (a usage error,
// exit code 64) is asked again without it.
QCoro::Task<CLIResult> runStart(std::shared_ptr<ToolRunner> runner)
{
    const QStringList withKernelInstall{u"system"_s, u"start"_s, u"--enable-kernel-install"_s};
    CLIResult result = co_await runner->run(withKernelInstall);
    if (result.exitCode != usageErrorExitCode)
        co_return result;
    const QStringList plainStart{u"system"_s, u"start"_s};
    co_return co_await runner->run(plainStart);
}

} // namespace

ServiceArea::ServiceArea(AreaContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

bool ServiceArea::statusTextShowsRunning(const QString &stdoutText, const QString &stderrText)
{
    const QString joined = (stdoutText + u'\n' + stderrText).toLower();
    // "status" and "running" 13 spaces apart, as in the tool's status table.
    return joined.contains(u"status             running") || joined.contains(u"apiserver is running");
}

QCoro::Task<> ServiceArea::checkServiceStatus()
{
    QPointer<ServiceArea> self(this);
    const auto runner = m_context.runner;
    const CLIResult result = co_await runner->run(statusArguments);
    if (self)
        m_isServiceRunning = statusTextShowsRunning(result.stdout, result.stderr);
}

QCoro::Task<bool> ServiceArea::waitForServiceRunning(int seconds)
{
    QPointer<ServiceArea> self(this);
    const auto runner = m_context.runner;
    const auto clock = m_context.clock;
    const int attempts = std::max(1, 2 * seconds);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const CLIResult result = co_await runner->run(statusArguments);
        if (!self)
            co_return false;
        if (statusTextShowsRunning(result.stdout, result.stderr)) {
            m_isServiceRunning = true;
            co_return true;
        }
        co_await clock->sleep(500ms);
        if (!self)
            co_return false;
    }
    m_isServiceRunning = false;
    co_return false;
}

QCoro::Task<bool> ServiceArea::startService()
{
    QPointer<ServiceArea> self(this);
    const auto runner = m_context.runner;
    const auto clock = m_context.clock;
    for (int round = 0; round < 2; ++round) {
        if (round > 0) {
            co_await clock->sleep(2s);
            if (!self)
                co_return false;
        }
        const CLIResult result = co_await runStart(runner);
        if (!self)
            co_return false;
        // The output is shown as the tool wrote it, not pretty-printed.
        m_context.console->recordRun(u"container system start"_s, result.stdout, result.stderr,
                                     errorMessage(result.exitCode, result.stderr));
        const bool running = co_await waitForServiceRunning(6);
        if (!self)
            co_return false;
        if (running) {
            m_context.console->appendToLastOutput(u"Service started."_s);
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<> ServiceArea::stopService()
{
    QPointer<ServiceArea> self(this);
    const QStringList stopArgs{u"system"_s, u"stop"_s};
    co_await m_context.console->runCommand(stopArgs, u"container system stop"_s);
    if (!self)
        co_return;
    m_context.console->appendToLastOutput(u"Service stopped."_s);
    co_await checkServiceStatus();
}

} // namespace moorline
