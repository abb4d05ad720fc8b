#include "ui/window/MainWindow.h"

#include "platform/PlatformActions.h"
#include "ui/widgets/Icons.h"
#include "ui/window/ContentView.h"
#include "ui/window/WindowShortcuts.h"

#include "state/build/BuildRequestCheck.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

namespace moorline {

namespace {

// The first dropped local folder the tool can build (it holds a Dockerfile or Containerfile),
// or empty.
QString buildableFolder(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls()) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (!path.isEmpty() && QFileInfo(path).isDir() && !locateDockerfile(path).isEmpty())
            return path;
    }
    return {};
}

} // namespace

MainWindow::MainWindow(ViewModelServices services, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(tr("Moorline"));
    setWindowIcon(appIcon());
    setAcceptDrops(true);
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

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!buildableFolder(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QString folder = buildableFolder(event->mimeData());
    if (folder.isEmpty())
        return;
    event->acceptProposedAction();
    m_content->showBuildSheetForFolder(folder);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

} // namespace moorline
