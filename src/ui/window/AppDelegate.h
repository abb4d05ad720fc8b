#pragma once

#include "state/build/BuildHistory.h"
#include "state/window/CommandConsole.h"
#include "state/window/ContainerViewModel.h"
#include "state/window/Settings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace moorline {

class FirstPaintMemory;
class MainWindow;
class StopSystemSheet;
class ToolRunner;

// The application's delegate: the status menu in the tray, the service start at launch,
// and bringing the main window forward, creating one when none can be shown.
class AppDelegate : public QObject {
    Q_OBJECT
  public:
    // `services` make each new window's state; `timeScale` shortens every delay (tests).
    explicit AppDelegate(ViewModelServices services = {}, double timeScale = 1.0, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Builds the status menu and starts the service once. Without a system tray the main
    // window opens at once and closing the last window quits.
    void launch(bool trayAvailable);

    // Brings the main window forward shortly; requests within the delay show it once.
    void openWindow();
    // Brings the main window forward at once with its Registries sheet open.
    void openRegistries();
    // Brings the main window forward with its Build… sheet filled from a build of the history.
    void openRecentBuild(const BuildRecord &record);
    // Starts the service, then the containers the last confirmed stop asked to start again.
    void startSystem();
    // Asks first (StopSystemSheet), then stops the service.
    void stopSystem();
    void quitApp();

    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    QMenu *statusMenu() const { return m_menu; }
    // "Recent Builds": the newest builds of the history, filled as it opens.
    QMenu *recentBuildsMenu() const { return m_recentBuilds; }
    static constexpr qsizetype recentBuildCount = 5;
    MainWindow *mainWindow() const { return m_mainWindow; }
    // The question the menu's stop asks first, while it is on screen.
    StopSystemSheet *stopSystemSheet() const;
    // Every window this delegate made, oldest first.
    QList<MainWindow *> windows() const;

  Q_SIGNALS:
    // A run of "system start" or "system stop" from the menu has finished.
    void systemCommandFinished();
    // The main window was shown and brought forward (at launch or on a request to open it).
    void windowPresented(MainWindow *window);

  private:
    enum class StartedBy { Launch, Menu };
    QCoro::Task<> runSystemStartFor(StartedBy by);
    QCoro::Task<> startContainersAgain();
    // Appends to the command log of the main window; kept for the first window made when
    // there is none yet.
    void logInWindow(const ConsoleEntry &entry);
    void presentMainWindow();
    void fillRecentBuilds();
    // Start and Stop as the service's state says: the main window's, asked again as the menu
    // opens; without a window, a status run.
    QCoro::Task<> updateServiceActions();
    void showServiceState(bool running);
    void afterFirstPaint(MainWindow *window);
    void scheduleFrontmostRetries(MainWindow *window);
    MainWindow *createWindow(QSize size);
    void bringForward(MainWindow *window);
    void windowClosed();
    int scaled(int milliseconds) const;

    ViewModelServices m_services;
    double m_timeScale;
    bool m_trayAvailable = false;
    QSystemTrayIcon *m_statusItem = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_recentBuilds = nullptr;
    QAction *m_startAction = nullptr;
    QAction *m_stopAction = nullptr;
    QPointer<MainWindow> m_mainWindow;
    QList<QPointer<MainWindow>> m_windows;
    QTimer *m_openWindowWorkItem = nullptr;
    std::unique_ptr<FirstPaintMemory> m_firstPaintMemory;
    Settings m_settings{this};
    QList<ConsoleEntry> m_entriesForWindow;
    QPointer<StopSystemSheet> m_stopSheet;
};

} // namespace moorline
