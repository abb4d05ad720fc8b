#include "platform/DesktopActions.h"
#include "ui/AppDelegate.h"
#include "ui/ContentView.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Moorline"));
    QApplication::setApplicationName(QStringLiteral("Moorline"));
    QApplication::setWindowIcon(moorline::appIcon());

    // MOORLINE_SCREENSHOT=file.png saves the main window once its first load has settled, then quits.
    const QString screenshot = qEnvironmentVariable("MOORLINE_SCREENSHOT");

    moorline::ViewModelServices services;
    services.platform = moorline::makeDesktopActions();
    moorline::AppDelegate delegate(std::move(services));
    delegate.launch(screenshot.isEmpty() && QSystemTrayIcon::isSystemTrayAvailable());

    if (!screenshot.isEmpty() && delegate.mainWindow()) {
        moorline::MainWindow *window = delegate.mainWindow();
        QObject::connect(window->content(), &moorline::ContentView::firstLoadFinished, window,
                         [window, screenshot] {
                             // One more pass of the event loop, so the last changes are drawn.
                             QTimer::singleShot(0, window, [window, screenshot] {
                                 window->grab().save(screenshot);
                                 QApplication::quit();
                             });
                         });
    }
    return QApplication::exec();
}
