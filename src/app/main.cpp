#include "platform/DesktopActions.h"
#include "ui/widgets/FocusRingStyle.h"
#include "ui/widgets/Icons.h"
#include "ui/window/AppDelegate.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"
#include "ui/window/SingleInstance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <optional>

#ifndef MOORLINE_VERSION
#define MOORLINE_VERSION "0.0.0"
#endif

namespace {

void describeApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Moorline"));
    QCoreApplication::setApplicationName(QStringLiteral("Moorline"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MOORLINE_VERSION));
}

// --help and --version answer without a display: they are read before any window system is opened.
// Returns the exit code when the command line was answered, nothing when the app should start.
std::optional<int> answerCommandLine(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    describeApplication();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "A desktop front end for the `container` tool."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Qt's own options (-platform, -style, ...) are read later by the application: unknown ones pass here.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

// MOORLINE_TRACE_INSTANCE=1 prints what the single-instance handling does, for the tests.
void trace(const char *message)
{
    static const bool enabled = qEnvironmentVariableIntValue("MOORLINE_TRACE_INSTANCE") != 0;
    if (enabled) {
        std::fprintf(stderr, "moorline: %s\n", message);
        std::fflush(stderr);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;

    QApplication app(argc, argv);
    describeApplication();
    QApplication::setDesktopFileName(QStringLiteral("org.moorline.Moorline"));
    QApplication::setWindowIcon(moorline::appIcon());
    moorline::installFocusRingStyle();

    // MOORLINE_SCREENSHOT=file.png saves the main window once its first load has settled, then quits.
    const QString screenshot = qEnvironmentVariable("MOORLINE_SCREENSHOT");

    // One instance per user session: a second start brings the first one's window forward.
    moorline::SingleInstance instance;
    if (screenshot.isEmpty()) {
        if (instance.notifyRunningInstance()) {
            trace("asked the running instance to show its window");
            return 0;
        }
        trace("running instance listening");
    }

    moorline::ViewModelServices services;
    services.platform = moorline::makeDesktopActions();
    moorline::AppDelegate delegate(std::move(services));
    QObject::connect(&instance, &moorline::SingleInstance::showRequested, &delegate, [&delegate] {
        trace("show requested");
        delegate.openWindow();
    });
    QObject::connect(&delegate, &moorline::AppDelegate::windowPresented, &delegate,
                     [] { trace("main window brought forward"); });
    delegate.launch(screenshot.isEmpty() && QSystemTrayIcon::isSystemTrayAvailable());

    if (!screenshot.isEmpty() && delegate.mainWindow()) {
        moorline::MainWindow *window = delegate.mainWindow();
        QObject::connect(window->content(), &moorline::ContentView::firstLoadFinished, window,
                         [window, screenshot] {
                             // One more pass of the event loop, so the last changes are drawn.
                             QTimer::singleShot(0, window, [window, screenshot] {
                                 window->grab().save(screenshot);
                                 // Hidden, the window follows nothing and samples nothing; it
                                 // quits once no run is left, so none is cut off.
                                 window->hide();
                                 auto *idle = new QTimer(window);
                                 QObject::connect(idle, &QTimer::timeout, window, [window] {
                                     moorline::ContainerViewModel *model = window->model();
                                     if (model->toolActivity().activeRuns() == 0 &&
                                         !model->statsArea().hasRunInFlight() &&
                                         !model->listFollower().isReloading() &&
                                         model->listReloadsRunning() == 0)
                                         QApplication::quit();
                                 });
                                 idle->start(50);
                             });
                         });
    }
    return QApplication::exec();
}
