#include "ui/window/MainWindow.h"

#include "platform/PlatformActions.h"
#include "ui/widgets/Icons.h"
#include "ui/window/ContentView.h"
#include "ui/window/WindowShortcuts.h"

#include <QCloseEvent>

namespace moorline {

MainWindow::MainWindow(ViewModelServices services, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(tr("Moorline"));
    setWindowIcon(appIcon());
    PlatformActions *platform = services.platform.get();
    m_model = new ContainerViewModel(std::move(services), this);
    m_content = new ContentView(m_model, platform);
    setCentralWidget(m_content);
    auto *shortcuts = new WindowShortcuts(this, m_content->tabs());
    connect(shortcuts, &WindowShortcuts::quitRequested, this, &MainWindow::quitRequested);
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        // The lists follow the tool only while the window can be seen.
        m_model->setWindowShown(isVisible() && !isMinimized());
        break;
    case QEvent::WindowActivate:
        // Back from a terminal, say: what was done there shows at once.
        m_model->windowActivated();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        // Queued: the children draw after the window's own paint event, in the same pass.
        QMetaObject::invokeMethod(this, &MainWindow::firstPainted, Qt::QueuedConnection);
    }
    return handled;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

} // namespace moorline
