#include "platform/DesktopActions.h"
#include "state/ContainerViewModel.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Moorline"));
    QApplication::setApplicationName(QStringLiteral("Moorline"));

    moorline::ViewModelServices services;
    services.platform = moorline::makeDesktopActions();
    moorline::ContainerViewModel model(std::move(services));
    moorline::MainWindow window(&model);
    window.show();

    // MOORLINE_SCREENSHOT=file.png saves the window once the first load has settled, then quits.
    const QString screenshot = qEnvironmentVariable("MOORLINE_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QObject::connect(&window, &moorline::MainWindow::firstLoadFinished, &window, [&window, screenshot] {
            // One more pass of the event loop, so the last changes are drawn.
            QTimer::singleShot(0, &window, [&window, screenshot] {
                window.grab().save(screenshot);
                QApplication::quit();
            });
        });
    }
    return QApplication::exec();
}
