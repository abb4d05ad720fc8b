#include "state/system/InstallArea.h"

#include "cli/StreamBuffer.h"
#include "platform/Executables.h"

#include "state/system/HomebrewOutput.h"
#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace moorline {

InstallArea::InstallArea(AreaContext context, StartService startService, Step configureKernel,
                         Step refreshAll, QStringList homebrewPaths, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_startService(std::move(startService)),
      m_configureKernel(std::move(configureKernel)), m_refreshAll(std::move(refreshAll)),
      m_homebrewPaths(std::move(homebrewPaths))
{
}

bool InstallArea::homebrewInstallsHere()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

bool InstallArea::promptInstallIfToolMissing()
{
    if (m_context.runner->containerExecutableURL())
        return false;
    m_showInstallPrompt = true;
    return true;
}

std::optional<QString> InstallArea::homebrewExecutableURL() const
{
    return firstExecutableFile(m_homebrewPaths);
}

QCoro::Task<> InstallArea::installContainerTool()
{
    QPointer<InstallArea> self(this);
    if (m_context.runner->containerExecutableURL()) {
        // Installed in the meantime: only the kernel is left to do.
        const Step configureKernel = m_configureKernel;
        co_await configureKernel();
        co_return;
    }
    const std::optional<QString> brew = homebrewExecutableURL();
    if (!brew) {
        m_showHomebrewPrompt = true;
        m_context.console->show(
            {.shownError = u"Homebrew is not installed. Please install Homebrew and try again."_s});
        co_return;
    }

    m_isInstallingContainer = true;
    m_showInstallStatus = true;
    const bool installed = co_await installWithHomebrew(*brew);
    if (!self)
        co_return;
    if (!installed) {
        // The console says what went wrong.
        m_isInstallingContainer = false;
        co_return;
    }
    co_await setUpInstalledTool();
    if (!self)
        co_return;
    m_showInstallStatus = false;
    m_isInstallingContainer = false;
}

QCoro::Task<bool> InstallArea::installWithHomebrew(QString brew)
{
    QPointer<InstallArea> self(this);
    const auto runner = m_context.runner;
    CommandConsole *console = m_context.console;
    const QProcessEnvironment environment = homebrewEnvironment(QProcessEnvironment::systemEnvironment());

    const bool haveZstd = co_await ensureZstdInstalled(brew, environment);
    if (!self)
        co_return false;
    if (!haveZstd) {
        console->show(
            {.shownError = u"zstd could not be installed. Please run in Terminal: brew install zstd"_s});
        co_return false;
    }

    const CLIResult result = co_await runHomebrewInstall(brew, environment);
    if (!self)
        co_return false;
    // Homebrew's output is shown as it wrote it, not pretty-printed.
    console->record(
        {homebrewInstallLabel, result.stdout, result.stderr, errorMessage(result.exitCode, result.stderr)});
    co_return homebrewInstallSucceeded(result) ||
        homebrewOutputShowsCompletion(console->lastOutput(), console->lastRawError()) ||
        runner->containerExecutableURL().has_value();
}

QCoro::Task<> InstallArea::setUpInstalledTool()
{
    QPointer<InstallArea> self(this);
    CommandConsole *console = m_context.console;
    console->show({u"container system start"_s, u"Starting container system..."_s, QString(), QString()});
    const StartService startService = m_startService;
    const bool started = co_await startService();
    if (!self)
        co_return;

    const QString startFailure =
        started ? QString()
                : u"Container service could not be started. Please run manually: container system start"_s;
    console->show({u"container system kernel set"_s, u"Configuring kernel..."_s, QString(), startFailure});
    const Step configureKernel = m_configureKernel;
    co_await configureKernel();
    if (!self)
        co_return;

    const Step refreshAll = m_refreshAll;
    co_await refreshAll();
}

QCoro::Task<bool> InstallArea::ensureZstdInstalled(QString brew, QProcessEnvironment environment)
{
    QPointer<InstallArea> self(this);
    CommandConsole *console = m_context.console;
    const QString installLabel = u"brew install zstd"_s;

    const QStringList listArguments{u"list"_s, u"zstd"_s};
    const CLIResult listed = co_await console->runTool(brew, listArguments, environment);
    if (!self)
        co_return false;
    if (listed.exitCode == 0)
        co_return true;

    console->record({installLabel, u"Installing zstd..."_s, QString(), QString()});
    const QStringList installArguments{u"install"_s, u"zstd"_s};
    const CLIResult installed = co_await console->runTool(brew, installArguments, environment);
    if (!self)
        co_return false;
    console->record({installLabel, installed.stdout, installed.stderr,
                     errorMessage(installed.exitCode, installed.stderr)});
    co_return installed.exitCode == 0;
}

QCoro::Task<CLIResult> InstallArea::runHomebrewInstall(QString brew, QProcessEnvironment environment)
{
    // Nothing of the area is touched once the run has started: the run may outlive it.
    const auto runner = m_context.runner;
    const auto clock = m_context.clock;
    const std::chrono::seconds limit = m_installTimeLimit;
    QPointer<CommandConsole> console(m_context.console);
    RunOptions options;
    options.cancellation = std::make_shared<RunCancellation>();
    options.gracePeriod = m_gracePeriod;
    const auto cancellation = options.cancellation;
    // What Homebrew has printed so far: shown as it arrives, and read at every poll for its
    // completion signs.
    const auto output = std::make_shared<StreamBuffer>();
    const auto errors = std::make_shared<StreamBuffer>();
    const auto showSoFar = [console, output, errors] {
        if (console)
            console->show({homebrewInstallLabel, output->text(), errors->text(), errors->text()});
    };
    options.onStandardOutput = [output, showSoFar](const QByteArray &chunk) {
        output->append(chunk);
        showSoFar();
    };
    options.onStandardError = [errors, showSoFar](const QByteArray &chunk) {
        errors->append(chunk);
        showSoFar();
    };
    showSoFar();
    const QStringList arguments{u"install"_s, u"container"_s};
    QCoro::Task<CLIResult> run = m_context.console->runTool(brew, arguments, environment, options);

    // Time passes by the clock, and at least by the waits asked of it (a shortened clock
    // still counts each poll as a full interval).
    const QDateTime startedAt = clock->now();
    const std::chrono::milliseconds interval = pollInterval;
    std::chrono::milliseconds waited{0};
    HomebrewStop stop = HomebrewStop::NotStopped;
    while (!run.isReady()) {
        // Done, or as done as it will get: a post-install step may hang after saying so, or
        // after putting the tool in place.
        if (homebrewOutputShowsCompletion(output->text(), errors->text()) || runner->containerExecutableURL())
            stop = HomebrewStop::Done;
        else if (std::max(waited, std::chrono::milliseconds(startedAt.msecsTo(clock->now()))) > limit)
            stop = HomebrewStop::TimeLimit;
        if (stop != HomebrewStop::NotStopped) {
            cancellation->cancel();
            break;
        }
        co_await clock->sleep(interval);
        waited += interval;
    }
    const CLIResult result = co_await run;
    co_return supervisedHomebrewResult(result, stop, limit);
}

} // namespace moorline
