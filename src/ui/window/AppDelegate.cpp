#include "ui/window/AppDelegate.h"

#include "cli/ContainerCLI.h"
#include "cli/ToolCommand.h"
#include "platform/DockPresence.h"
#include "platform/FirstPaintMemory.h"
#include "state/system/SystemCommands.h"
#include "state/window/ErrorMessage.h"
#include "ui/system/StopSystemSheet.h"
#include "ui/widgets/Icons.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace moorline {

AppDelegate::AppDelegate(ViewModelServices services, double timeScale, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_timeScale(timeScale)
{
    if (!m_services.runner)
        m_services.runner = std::make_shared<ContainerCLI>();
}

AppDelegate::~AppDelegate()
{
    delete m_stopSheet.data(); // without a window it has no parent
    for (const QPointer<MainWindow> &window : std::as_const(m_windows))
        delete window.data();
    delete m_menu; // a widget, so it has no QObject parent here
}

int AppDelegate::scaled(int milliseconds) const
{
    return int(milliseconds * m_timeScale);
}

QList<MainWindow *> AppDelegate::windows() const
{
    QList<MainWindow *> windows;
    for (const QPointer<MainWindow> &window : m_windows)
        if (window)
            windows.append(window);
    return windows;
}

void AppDelegate::launch(bool trayAvailable)
{
    m_trayAvailable = trayAvailable;
    setDockIconVisible(false);

    m_menu = new QMenu;
    const auto add = [this](const QString &title, const QString &symbol, QKeyCombination key, auto slot) {
        QAction *action = m_menu->addAction(symbolIcon(symbol), title, this, slot);
        action->setShortcut(QKeySequence(key));
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    add(tr("Open Moorline"), u"rectangle.on.rectangle"_s, Qt::CTRL | Qt::Key_O, &AppDelegate::openWindow);
    m_menu->addAction(symbolIcon(u"key.fill"_s), tr("Registries…"), this, &AppDelegate::openRegistries)
        ->setObjectName(u"registries"_s);
    m_recentBuilds = m_menu->addMenu(symbolIcon(u"wrench.and.screwdriver"_s), tr("Recent Builds"));
    m_recentBuilds->setObjectName(u"recentBuilds"_s);
    connect(m_recentBuilds, &QMenu::aboutToShow, this, &AppDelegate::fillRecentBuilds);
    m_menu->addSeparator();
    m_startAction =
        add(tr("Start Container System"), u"play.circle"_s, Qt::CTRL | Qt::Key_S, &AppDelegate::startSystem);
    m_stopAction =
        add(tr("Stop Container System"), u"stop.circle"_s, Qt::CTRL | Qt::Key_T, &AppDelegate::stopSystem);
    connect(m_menu, &QMenu::aboutToShow, this, &AppDelegate::updateServiceActions);
    m_menu->addSeparator();
    add(tr("Quit"), u"power"_s, Qt::CTRL | Qt::Key_Q, &AppDelegate::quitApp);

    m_statusItem = new QSystemTrayIcon(appIcon(), this);
    m_statusItem->setToolTip(tr("Moorline"));
    m_statusItem->setContextMenu(m_menu);
    connect(m_statusItem, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    openWindow();
            });

    // The service is started once; what comes of it is not shown anywhere.
    if (trayAvailable) {
        // The application lives in the tray: closing its windows leaves it running.
        QApplication::setQuitOnLastWindowClosed(false);
        m_statusItem->show();
        runSystemStartFor(StartedBy::Launch);
    } else {
        // Without a tray the window is the only way in: show it now, quit with it.
        QApplication::setQuitOnLastWindowClosed(true);
        m_firstPaintMemory = std::make_unique<FirstPaintMemory>();
        presentMainWindow();
        m_firstPaintMemory->handOver();
        afterFirstPaint(m_mainWindow);
    }
}

void AppDelegate::afterFirstPaint(MainWindow *window)
{
    // Starting the tool's process costs the window's thread several milliseconds (a thread, a
    // fork, the child's start on the other core): after the first paint, or at the latest a
    // second after the launch. The allocator then goes back to its usual ways.
    auto *latest = new QTimer(this);
    latest->setSingleShot(true);
    const auto start = [this, latest, started = std::make_shared<bool>(false)] {
        if (std::exchange(*started, true))
            return;
        latest->stop();
        latest->deleteLater();
        m_firstPaintMemory.reset();
        runSystemStartFor(StartedBy::Launch);
    };
    connect(latest, &QTimer::timeout, this, start);
    if (window)
        connect(window, &MainWindow::firstPainted, latest, start);
    latest->start(scaled(1000));
}

void AppDelegate::startSystem()
{
    // With a window, as its own button: recorded there, its lists reloaded, its header updated.
    if (m_mainWindow) {
        m_mainWindow->content()->pressStartService();
        return;
    }
    runSystemStartFor(StartedBy::Menu);
}

StopSystemSheet *AppDelegate::stopSystemSheet() const
{
    if (m_mainWindow)
        return m_mainWindow->content()->stopSystemSheet();
    return m_stopSheet;
}

QCoro::Task<> AppDelegate::updateServiceActions()
{
    QPointer<AppDelegate> self(this);
    if (QPointer<MainWindow> window = m_mainWindow) {
        ServiceArea *service = &window->model()->serviceArea();
        showServiceState(service->isServiceRunning());
        co_await service->checkServiceStatus(); // the change arrives through the window's state
        co_return;
    }
    const SystemStatusReading reading = co_await runSystemStatus(m_services.runner);
    if (self && !m_mainWindow)
        showServiceState(reading.status.running);
}

void AppDelegate::showServiceState(bool running)
{
    if (m_startAction)
        m_startAction->setEnabled(!running);
    if (m_stopAction)
        m_stopAction->setEnabled(running);
}

QCoro::Task<> AppDelegate::runSystemStartFor(StartedBy by)
{
    QPointer<AppDelegate> self(this);
    const auto runner = m_services.runner;
    const CLIResult result = co_await runSystemStart(runner);
    if (!self)
        co_return;
    // The menu's start is the user's own and shows nowhere; the launch's is logged, so the log
    // tells how the service came up.
    if (by == StartedBy::Launch)
        logInWindow({u"container system start"_s, result.stdout, result.stderr,
                     errorMessage(result.exitCode, result.stderr)});
    if (result.exitCode == 0)
        co_await startContainersAgain();
    if (self && by == StartedBy::Menu)
        Q_EMIT systemCommandFinished();
}

QCoro::Task<> AppDelegate::startContainersAgain()
{
    QPointer<AppDelegate> self(this);
    const auto runner = m_services.runner;
    for (const QString &key : takeContainersToStartAgain(m_settings)) {
        const QStringList startArgs{u"start"_s, key};
        const CLIResult result = co_await runner->run(startArgs);
        if (!self)
            co_return;
        logInWindow(ConsoleEntry::fromResult(toolCommandText(startArgs), result));
    }
}

void AppDelegate::logInWindow(const ConsoleEntry &entry)
{
    if (m_mainWindow)
        m_mainWindow->model()->console().log(entry);
    else
        m_entriesForWindow.append(entry);
}

void AppDelegate::stopSystem()
{
    if (m_mainWindow) {
        m_mainWindow->content()->pressStopService();
        return;
    }
    // Over the window when it is on screen; a sheet of its own otherwise.
    QWidget *over = m_mainWindow && m_mainWindow->isVisible() ? m_mainWindow.data() : nullptr;
    const auto opened = [self = QPointer<AppDelegate>(this)](StopSystemSheet *sheet) {
        if (self)
            self->m_stopSheet = sheet;
    };
    const auto confirmed = [self = QPointer<AppDelegate>(this)](QStringList startAgain) {
        if (!self)
            return;
        self->m_settings.setContainersToStartAgain(QSet<QString>(startAgain.begin(), startAgain.end()));
        self->m_services.runner->run(QStringList{u"system"_s, u"stop"_s}).then([self](const CLIResult &) {
            if (self)
                Q_EMIT self->systemCommandFinished();
        });
    };
    askToStopSystem(m_services.runner, over, opened, confirmed);
}

void AppDelegate::quitApp()
{
    QApplication::quit();
}

void AppDelegate::openWindow()
{
    setDockIconVisible(true);
    // Only the newest request within the delay shows the window.
    delete m_openWindowWorkItem;
    m_openWindowWorkItem = new QTimer(this);
    m_openWindowWorkItem->setSingleShot(true);
    connect(m_openWindowWorkItem, &QTimer::timeout, this, [this] {
        m_openWindowWorkItem->deleteLater();
        m_openWindowWorkItem = nullptr;
        presentMainWindow();
    });
    m_openWindowWorkItem->start(scaled(150));
}

void AppDelegate::openRegistries()
{
    presentMainWindow();
    if (m_mainWindow)
        m_mainWindow->content()->showRegistries();
}

// The main window's history; without a window, the history's file, read and left as it is.
void AppDelegate::fillRecentBuilds()
{
    m_recentBuilds->clear();
    const QList<BuildRecord> records =
        m_mainWindow ? m_mainWindow->model()->buildHistory().records()
                     : BuildHistory::readFile(BuildHistory::defaultPath()).value_or(QList<BuildRecord>());
    for (const BuildRecord &record : records.first(std::min(recentBuildCount, records.size()))) {
        const QString folder = QFileInfo(record.request.contextFolder).fileName();
        const QString title = record.request.tags.isEmpty()
                                  ? folder
                                  : tr("%1 (%2)").arg(record.request.tags.join(u", "_s), folder);
        m_recentBuilds->addAction(title, this, [this, record] { openRecentBuild(record); });
    }
    if (records.isEmpty())
        m_recentBuilds->addAction(tr("No builds yet"))->setEnabled(false);
}

void AppDelegate::openRecentBuild(const BuildRecord &record)
{
    presentMainWindow();
    if (m_mainWindow)
        m_mainWindow->content()->showBuildSheet(BuildHistory::rebuildRequest(record));
}

void AppDelegate::presentMainWindow()
{
    const QList<MainWindow *> all = windows();
    for (MainWindow *window : all) {
        if (window->isVisible()) {
            m_mainWindow = window;
            window->setWindowTitle(tr("Moorline"));
            bringForward(window);
            scheduleFrontmostRetries(window);
            Q_EMIT windowPresented(window);
            return;
        }
    }
    // Opened at the width every column of the containers list needs; it can be made as small as
    // 900 by 600.
    MainWindow *window = all.isEmpty() ? createWindow(QSize(1180, 780)) : all.first();
    m_mainWindow = window;
    window->setWindowTitle(tr("Moorline"));
    bringForward(window);
    scheduleFrontmostRetries(window);
    Q_EMIT windowPresented(window);
}

MainWindow *AppDelegate::createWindow(QSize size)
{
    auto *window = new MainWindow(m_services);
    window->resize(size.expandedTo(window->minimumSizeHint()));
    if (const QScreen *screen = QApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    connect(window, &MainWindow::closed, this, &AppDelegate::windowClosed);
    connect(window, &MainWindow::quitRequested, this, &AppDelegate::quitApp);
    // The menu's Start and Stop go through the window's buttons: their end is the menu's.
    connect(window->content(), &ContentView::servicePressFinished, this, &AppDelegate::systemCommandFinished);
    ServiceArea *service = &window->model()->serviceArea();
    connect(service, &ServiceArea::isServiceRunningChanged, this, [this, window, service] {
        if (window == m_mainWindow)
            showServiceState(service->isServiceRunning());
    });
    m_windows.append(window);
    for (const ConsoleEntry &entry : std::exchange(m_entriesForWindow, {}))
        window->model()->console().log(entry);
    return window;
}

void AppDelegate::bringForward(MainWindow *window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::scheduleFrontmostRetries(MainWindow *window)
{
    // Some desktops refuse focus to a window that was just shown; ask again a little later.
    const QPointer<MainWindow> target(window);
    for (const int delay : {1000, 2000}) {
        QTimer::singleShot(scaled(delay), this, [this, target] {
            if (target && target->isVisible())
                bringForward(target);
        });
    }
    QTimer::singleShot(scaled(2500), this, [this, target] {
        if (!target || !target->isVisible() || target->isActiveWindow())
            return;
        for (MainWindow *other : windows()) {
            if (other->isVisible()) {
                m_mainWindow = other;
                bringForward(other);
                return;
            }
        }
    });
}

void AppDelegate::windowClosed()
{
    setDockIconVisible(false);
    delete m_openWindowWorkItem;
    m_openWindowWorkItem = nullptr;
}

} // namespace moorline
