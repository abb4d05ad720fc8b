#pragma once

#include "state/window/ContainerViewModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace moorline {

class FirstPaintMemory;
class MainWindow;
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
    void startSystem();
    void stopSystem();
    void quitApp();

    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    QMenu *statusMenu() const { return m_menu; }
    MainWindow *mainWindow() const { return m_mainWindow; }
    // Every window this delegate made, oldest first.
    QList<MainWindow *> windows() const;

  Q_SIGNALS:
    // A run of "system start" or "system stop" from the menu has finished.
    void systemCommandFinished();
    // The main window was shown and brought forward (at launch or on a request to open it).
    void windowPresented(MainWindow *window);

  private:
    void presentMainWindow();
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
    QPointer<MainWindow> m_mainWindow;
    QList<QPointer<MainWindow>> m_windows;
    QTimer *m_openWindowWorkItem = nullptr;
    std::unique_ptr<FirstPaintMemory> m_firstPaintMemory;
};

} // namespace moorline
