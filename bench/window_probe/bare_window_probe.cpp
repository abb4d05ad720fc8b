// The floor for the main window's start: a Qt Widgets program that shows one empty
// QMainWindow and nothing else (it links Qt Widgets only).
//
//   bare-window-probe [--until paint|idle] [--settle-ms N] [--idle-ms N]
//
// Prints main-ns and first-paint-ns; with --until idle also the idle figures of
// WindowProbe.h's measureIdle.
#include "window_probe/WindowProbe.h"

#include <QMainWindow>

using namespace moorline::bench::probe;

int main(int argc, char **argv)
{
    printMoment("main-ns");
    ProbeApplication app(argc, argv);
    const std::string until = stringArgument(argc, argv, "--until", "paint");
    // The start runs in a loop of its own: QApplication::quit() would close the window.
    QEventLoop startup;
    app.onFirstPaint = [&startup] {
        QMetaObject::invokeMethod(&startup, &QEventLoop::quit, Qt::QueuedConnection);
    };

    QMainWindow window;
    window.resize(900, 780);
    window.show();
    startup.exec();
    printValue("window-visible", window.isVisible() ? 1 : 0);
    if (until == "idle")
        measureIdle(app, intArgument(argc, argv, "--settle-ms", 500),
                    intArgument(argc, argv, "--idle-ms", 3000));
    return 0;
}
