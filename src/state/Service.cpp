// The container system service: status, start with polling, stop.
#include "state/ContainerViewModel.h"

#include "cli/ContainerCLI.h"

#include <QPointer>

using namespace std::chrono_literals;

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QStringList statusArguments{u"system"_s, u"status"_s};

QString joinNonEmpty(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + u'\n' + second;
}

} // namespace

bool ContainerViewModel::statusTextShowsRunning(const QString &stdoutText, const QString &stderrText)
{
    const QString joined = (stdoutText + u'\n' + stderrText).toLower();
    // "status" and "running" 13 spaces apart, as in the tool's status table.
    return joined.contains(u"status             running") || joined.contains(u"apiserver is running");
}

QCoro::Task<> ContainerViewModel::checkServiceStatus()
{
    QPointer<ContainerViewModel> self(this);
    const CLIResult result = co_await ContainerCLI::shared().run(statusArguments);
    if (self)
        setIsServiceRunning(statusTextShowsRunning(result.stdout, result.stderr));
}

QCoro::Task<bool> ContainerViewModel::waitForServiceRunning(int seconds)
{
    QPointer<ContainerViewModel> self(this);
    const auto clock = m_services.clock;
    const int attempts = std::max(1, 2 * seconds);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const CLIResult result = co_await ContainerCLI::shared().run(statusArguments);
        if (!self)
            co_return false;
        if (statusTextShowsRunning(result.stdout, result.stderr)) {
            setIsServiceRunning(true);
            co_return true;
        }
        co_await clock->sleep(500ms);
        if (!self)
            co_return false;
    }
    setIsServiceRunning(false);
    co_return false;
}

QCoro::Task<bool> ContainerViewModel::startService()
{
    QPointer<ContainerViewModel> self(this);
    const auto clock = m_services.clock;
    for (int round = 0; round < 2; ++round) {
        if (round > 0) {
            co_await clock->sleep(2s);
            if (!self)
                co_return false;
        }
        const QStringList startArgs{u"system"_s, u"start"_s};
        const CLIResult result = co_await ContainerCLI::shared().run(startArgs);
        if (!self)
            co_return false;
        recordRun(u"container system start"_s, result.stdout, result.stderr,
                  errorMessage(result.exitCode, result.stderr));
        const bool running = co_await waitForServiceRunning(6);
        if (!self)
            co_return false;
        if (running) {
            setLastOutput(joinNonEmpty(m_lastOutput, u"Service started."_s));
            appendLogEntry(m_lastCommand, m_lastOutput, m_lastRawError);
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<> ContainerViewModel::stopService()
{
    QPointer<ContainerViewModel> self(this);
    const QStringList stopArgs{u"system"_s, u"stop"_s};
    co_await runCommand(stopArgs, u"container system stop"_s);
    if (!self)
        co_return;
    setLastOutput(joinNonEmpty(m_lastOutput, u"Service stopped."_s));
    appendLogEntry(m_lastCommand, m_lastOutput, m_lastRawError);
    co_await checkServiceStatus();
}

} // namespace moorline
