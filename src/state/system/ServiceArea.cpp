#include "state/system/ServiceArea.h"

#include "cli/ToolCommand.h"
#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QStringList statusArguments{u"system"_s, u"status"_s};

// Starts the service. Without a configured kernel, `system start` asks on its terminal
// whether to install the recommended one and, having none, fails once the service is up:
// the option answers yes up front. A tool that does not know the option is asked again
// without it.
QCoro::Task<CLIResult> runStart(std::shared_ptr<ToolRunner> runner)
{
    const QStringList startArguments{u"system"_s, u"start"_s};
    const QStringList kernelInstallOption{u"--enable-kernel-install"_s};
    co_return co_await runWithOptionIfKnown(runner, startArguments, kernelInstallOption);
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
    const auto interval = statusPollInterval;
    const int attempts = std::max(1, int(std::chrono::seconds(seconds) / interval));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const CLIResult result = co_await runner->run(statusArguments);
        if (!self)
            co_return false;
        if (statusTextShowsRunning(result.stdout, result.stderr)) {
            m_isServiceRunning = true;
            co_return true;
        }
        co_await clock->sleep(interval);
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
    for (int round = 0; round < startAttempts; ++round) {
        if (round > 0) {
            const std::chrono::milliseconds pause = startRetryPause;
            co_await clock->sleep(pause);
            if (!self)
                co_return false;
        }
        const CLIResult result = co_await runStart(runner);
        if (!self)
            co_return false;
        // The output is shown as the tool wrote it, not pretty-printed. The label stays the
        // plain start: the kernel option is an answer given for the user, not their command.
        m_context.console->record({u"container system start"_s, result.stdout, result.stderr,
                                   errorMessage(result.exitCode, result.stderr)});
        const bool running = co_await waitForServiceRunning(startWaitSeconds);
        if (!self)
            co_return false;
        if (running) {
            CommandConsole *console = m_context.console;
            console->record(console->current().withOutputLine(u"Service started."_s));
            Q_EMIT serviceStarted();
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<> ServiceArea::stopService()
{
    QPointer<ServiceArea> self(this);
    CommandConsole *console = m_context.console;
    const QStringList stopArgs{u"system"_s, u"stop"_s};
    co_await console->runCommand(stopArgs);
    if (!self)
        co_return;
    console->record(console->current().withOutputLine(u"Service stopped."_s));
    co_await checkServiceStatus();
    if (self)
        Q_EMIT serviceStopped();
}

} // namespace moorline
