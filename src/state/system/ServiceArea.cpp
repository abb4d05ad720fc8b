#include "state/system/ServiceArea.h"

#include "state/system/SystemCommands.h"
#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"
#include "state/window/Settings.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

ServiceArea::ServiceArea(AreaContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

QCoro::Task<> ServiceArea::checkServiceStatus()
{
    QPointer<ServiceArea> self(this);
    const auto runner = m_context.runner;
    const SystemStatusReading reading = co_await runSystemStatus(runner);
    if (self)
        m_isServiceRunning = reading.status.running;
}

QCoro::Task<bool> ServiceArea::waitForServiceRunning(int seconds)
{
    QPointer<ServiceArea> self(this);
    const auto runner = m_context.runner;
    const auto clock = m_context.clock;
    const auto interval = statusPollInterval;
    const int attempts = std::max(1, int(std::chrono::seconds(seconds) / interval));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const SystemStatusReading reading = co_await runSystemStatus(runner);
        if (!self)
            co_return false;
        if (reading.status.running) {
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
        const CLIResult result = co_await runSystemStart(runner);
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
            co_await startContainersAgain();
            if (!self)
                co_return true;
            Q_EMIT serviceStarted();
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<> ServiceArea::startContainersAgain()
{
    if (!m_context.settings)
        co_return;
    QPointer<ServiceArea> self(this);
    CommandConsole *console = m_context.console;
    for (const QString &key : takeContainersToStartAgain(*m_context.settings)) {
        const QStringList startArgs{u"start"_s, key};
        co_await console->runCommand(startArgs);
        if (!self)
            co_return;
    }
}

QCoro::Task<> ServiceArea::stopService(QStringList startAgain)
{
    QPointer<ServiceArea> self(this);
    CommandConsole *console = m_context.console;
    if (m_context.settings)
        m_context.settings->setContainersToStartAgain(QSet<QString>(startAgain.begin(), startAgain.end()));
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
