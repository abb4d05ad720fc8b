#pragma once

#include "cli/CLIResult.h"
#include "state/window/AreaContext.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QProperty>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace moorline {

// Installing the `container` tool through Homebrew when it is missing, then starting the
// service, configuring the kernel and reloading everything. Also owns the prompts that
// offer the installation.
class InstallArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showInstallPrompt READ showInstallPrompt NOTIFY showInstallPromptChanged)
    Q_PROPERTY(bool showHomebrewPrompt READ showHomebrewPrompt NOTIFY showHomebrewPromptChanged)
    Q_PROPERTY(bool isInstallingContainer READ isInstallingContainer NOTIFY isInstallingContainerChanged)
    Q_PROPERTY(bool showInstallStatus READ showInstallStatus NOTIFY showInstallStatusChanged)

  public:
    // Starts the service; true once it was seen running.
    using StartService = std::function<QCoro::Task<bool>()>;
    using Step = std::function<QCoro::Task<>()>;

    // Where Homebrew is looked for, in order: the Apple silicon and Intel prefixes, then Linux's.
    static inline const QStringList fixedHomebrewPaths = {
        QStringLiteral("/opt/homebrew/bin/brew"),
        QStringLiteral("/usr/local/bin/brew"),
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew"),
    };
    // The supervised `brew install container` is checked this often and stopped after the limit.
    static constexpr std::chrono::seconds pollInterval{1};
    static constexpr std::chrono::seconds installTimeLimit{300};
    static inline const QString homebrewInstallLabel = QStringLiteral("brew install container");
    // Homebrew installs Apple's tool on macOS only; elsewhere the install prompt says how to run
    // against the stand-in tool instead of offering it.
    static bool homebrewInstallsHere();

    InstallArea(AreaContext context, StartService startService, Step configureKernel, Step refreshAll,
                QStringList homebrewPaths = fixedHomebrewPaths, QObject *parent = nullptr);

    bool showInstallPrompt() const { return m_showInstallPrompt; }
    bool showHomebrewPrompt() const { return m_showHomebrewPrompt; }
    bool isInstallingContainer() const { return m_isInstallingContainer; }
    bool showInstallStatus() const { return m_showInstallStatus; }

    // Whether the install prompt offers the installation through Homebrew (homebrewInstallsHere()
    // unless changed: the screenshots show both prompts).
    bool offersHomebrew() const { return m_offersHomebrew; }
    void setOffersHomebrew(bool offers) { m_offersHomebrew = offers; }
    const QStringList &homebrewPaths() const { return m_homebrewPaths; }
    void setHomebrewPaths(QStringList paths) { m_homebrewPaths = std::move(paths); }
    // Between asking a stopped Homebrew run to terminate and killing it.
    std::chrono::milliseconds gracePeriod() const { return m_gracePeriod; }
    void setGracePeriod(std::chrono::milliseconds period) { m_gracePeriod = period; }
    // How long the supervised install may run by the clock; installTimeLimit unless changed.
    std::chrono::seconds timeLimit() const { return m_installTimeLimit; }
    void setTimeLimit(std::chrono::seconds limit) { m_installTimeLimit = limit; }

    // The window closed the prompt or the progress sheet.
    void dismissInstallPrompt() { m_showInstallPrompt = false; }
    void dismissHomebrewPrompt() { m_showHomebrewPrompt = false; }
    void dismissInstallStatus() { m_showInstallStatus = false; }

    // Opens the install prompt when the tool cannot be found; true when it opened it.
    bool promptInstallIfToolMissing();

    // The whole installation: Homebrew's zstd, `brew install container` under supervision,
    // then the service start, the kernel and a reload. With the tool already there it only
    // configures the kernel.
    QCoro::Task<> installContainerTool();

    // The first Homebrew executable of the path list.
    std::optional<QString> homebrewExecutableURL() const;
    // Makes sure Homebrew's zstd package is present, installing it when it is not.
    QCoro::Task<bool> ensureZstdInstalled(QString brew, QProcessEnvironment environment);
    // Runs `brew install container`, checking once a second and stopping it when it is done
    // (the tool has appeared or its output says so) or the time limit has passed. Shows
    // Homebrew's output in the console as it arrives; records nothing.
    QCoro::Task<CLIResult> runHomebrewInstall(QString brew, QProcessEnvironment environment);

  Q_SIGNALS:
    void showInstallPromptChanged();
    void showHomebrewPromptChanged();
    void isInstallingContainerChanged();
    void showInstallStatusChanged();

  private:
    // The steps of installContainerTool: zstd and the supervised install, recorded (true when
    // the tool is there afterwards); then the service start, the kernel and the reload.
    QCoro::Task<bool> installWithHomebrew(QString brew);
    QCoro::Task<> setUpInstalledTool();

    AreaContext m_context;
    StartService m_startService;
    Step m_configureKernel;
    Step m_refreshAll;
    QStringList m_homebrewPaths;
    bool m_offersHomebrew = homebrewInstallsHere();
    std::chrono::milliseconds m_gracePeriod{3000};
    std::chrono::seconds m_installTimeLimit = installTimeLimit;
    Q_OBJECT_BINDABLE_PROPERTY(InstallArea, bool, m_showInstallPrompt, &InstallArea::showInstallPromptChanged)
    Q_OBJECT_BINDABLE_PROPERTY(InstallArea, bool, m_showHomebrewPrompt,
                               &InstallArea::showHomebrewPromptChanged)
    Q_OBJECT_BINDABLE_PROPERTY(InstallArea, bool, m_isInstallingContainer,
                               &InstallArea::isInstallingContainerChanged)
    Q_OBJECT_BINDABLE_PROPERTY(InstallArea, bool, m_showInstallStatus, &InstallArea::showInstallStatusChanged)
};

} // namespace moorline
