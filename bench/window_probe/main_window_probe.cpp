// The app's main window, started the way the app starts it (src/app/main.cpp and
// AppDelegate: application names and icon, the desktop's actions, no tray, so the
// delegate shows the window at once), over the tool of MOORLINE_CONTAINER_TOOL.
//
//   moorline-window-probe [--until paint|first-load|idle|refresh] [--settle-ms N] [--idle-ms N]
//                         [--refreshes N] [--still-activity-bar] [--hidden]
//
// Prints main-ns and first-paint-ns; then populated-ns (the Containers table first holds
// rows), first-load-ns (ContentView::firstLoadFinished) and the row count; the longest
// main-thread busy stretch between the first paint and the first load's end; with
// --until idle the idle figures of WindowProbe.h's measureIdle; with --until refresh one
// "refresh" line per containerArea().refreshContainers(ReloadRecording::Shown, RunningContainers::Remember)
// with the Containers table on screen (wall, busy, longest busy stretch and its CPU time, in ms; the repaint
// that follows the refresh included). --still-activity-bar makes the header's activity bar
// determinate (no busy animation), to tell its animation from other timers. --hidden hides the
// window once the first load has ended, before the idle figures are taken.
#include "window_probe/WindowProbe.h"

#include "models/ResourceTableModels.h"
#include "platform/DesktopActions.h"
#include "state/window/ContainerViewModel.h"
#include "support/MainThreadBusyMeter.h"
#include "ui/containers/ContainersView.h"
#include "ui/widgets/FocusRingStyle.h"
#include "ui/widgets/Icons.h"
#include "ui/window/AppDelegate.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"

#include <QProgressBar>
#include <QTabWidget>

#include <algorithm>
#include <cstring>

#include <qcorotask.h>

using namespace moorline;
using namespace moorline::bench::probe;

namespace {

void printReport(const char *key, const bench::MainThreadBusyMeter::Report &report)
{
    std::printf("%s wall %.3f busy %.3f longest %.3f longest-cpu %.3f waits %d\n", key,
                report.wallSeconds * 1e3, report.busySeconds * 1e3, report.longestBusySeconds * 1e3,
                report.longestBusyCpuSeconds * 1e3, report.waits);
    if (qEnvironmentVariableIsSet("MOORLINE_BENCH_TRACE")) {
        for (const auto &stretch : report.busyStretches)
            if (stretch.seconds > 0.002)
                std::printf("  busy from %8.2f ms for %6.2f ms (%6.2f ms CPU)\n", stretch.startSeconds * 1e3,
                            stretch.seconds * 1e3, stretch.cpuSeconds * 1e3);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    printMoment("main-ns");
    ProbeApplication app(argc, argv);
    const std::string until = stringArgument(argc, argv, "--until", "paint");
    bench::MainThreadBusyMeter::install();
    bench::MainThreadBusyMeter meter;

    QApplication::setOrganizationName(QStringLiteral("Moorline"));
    QApplication::setApplicationName(QStringLiteral("Moorline"));
    QApplication::setWindowIcon(appIcon());
    installFocusRingStyle(); // as the app's main does
    // The start runs in a loop of its own: QApplication::quit() would close the window.
    QEventLoop startup;
    bool metered = false;
    app.onFirstPaint = [&] {
        if (until == "paint")
            QMetaObject::invokeMethod(&startup, &QEventLoop::quit, Qt::QueuedConnection);
        else if (!metered) {
            metered = true;
            meter.start(); // the first load's stalls, with the window on screen
        }
    };

    printMoment("application-ns");
    ViewModelServices services;
    services.platform = makeDesktopActions();
    AppDelegate delegate(std::move(services));
    printMoment("delegate-ns");
    delegate.launch(false);
    printMoment("launched-ns");
    MainWindow *window = delegate.mainWindow();
    auto *containers = window ? window->content()->page<ContainersView>() : nullptr;
    if (!containers) {
        std::fprintf(stderr, "moorline-window-probe: no main window with a Containers tab\n");
        return 2;
    }
    if (std::find_if(argv, argv + argc, [](const char *a) {
            return std::strcmp(a, "--still-activity-bar") == 0;
        }) != argv + argc) {
        if (auto *bar = window->findChild<QProgressBar *>(QStringLiteral("activityBar")))
            bar->setRange(0, 1);
    }
    QAbstractItemModel *rows = containers->rows();
    bool populated = false;
    const auto notePopulated = [rows, &populated] {
        if (populated || rows->rowCount() == 0)
            return;
        populated = true;
        printMoment("populated-ns");
    };
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, &app, notePopulated);
    QObject::connect(rows, &QAbstractItemModel::modelReset, &app, notePopulated);
    QObject::connect(rows, &QAbstractItemModel::layoutChanged, &app, notePopulated);
    QObject::connect(window->content(), &ContentView::firstLoadFinished, &app, [&startup, rows] {
        printMoment("first-load-ns");
        printValue("first-load-rows", rows->rowCount());
        QMetaObject::invokeMethod(&startup, &QEventLoop::quit, Qt::QueuedConnection);
    });
    startup.exec();
    if (until == "paint")
        return 0;
    if (metered)
        printReport("first-load-busy", meter.stop());
    else
        std::printf("first-load-busy unmeasured: no first paint before the first load ended\n");

    if (std::find_if(argv, argv + argc, [](const char *a) { return std::strcmp(a, "--hidden") == 0; }) !=
        argv + argc)
        window->hide(); // as closing it to the tray leaves it
    printValue("window-visible", window->isVisible() ? 1 : 0);
    if (until == "idle")
        measureIdle(app, intArgument(argc, argv, "--settle-ms", 500),
                    intArgument(argc, argv, "--idle-ms", 3000));

    if (until == "refresh") {
        window->content()->tabs()->setCurrentIndex(0);
        runEventLoopFor(200);
        printValue("containers-visible", containers->isVisible() ? 1 : 0);
        ContainersArea &area = window->model()->containerArea();
        const int refreshes = intArgument(argc, argv, "--refreshes", 10);
        for (int i = 0; i < refreshes; ++i) {
            meter.start();
            QCoro::waitFor(area.refreshContainers(ReloadRecording::Shown, RunningContainers::Remember));
            runEventLoopFor(100); // the repaint the refresh asked for
            printReport("refresh", meter.stop());
        }
        printValue("refresh-rows", rows->rowCount());
    }
    return 0;
}
