#include "platform/DesktopActions.h"
#include "platform/FileViewerPaths.h"
#include "platform/TerminalCommand.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

void openFolders(const QStringList &paths)
{
    for (const QString &folder : containingFolders(paths))
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// The freedesktop file manager interface (org.freedesktop.FileManager1), which file
// managers such as Nautilus, Dolphin and Nemo offer on the session bus.
class LinuxDesktopActions : public PlatformActions {
  public:
    void showInFileViewer(const QStringList &paths) override
    {
        if (paths.isEmpty())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            openFolders(paths);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                           u"/org/freedesktop/FileManager1"_s,
                                                           u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
        call << fileManagerItemUris(paths) << QString();
        // Answered later; without a file manager on the bus the parent folders open instead.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, paths] {
            if (watcher->isError())
                openFolders(paths);
            watcher->deleteLater();
        });
    }

    void openTerminal() override
    {
        // The first terminal that starts; an argument vector, no shell.
        for (const QString &terminal :
             {u"x-terminal-emulator"_s, u"gnome-terminal"_s, u"konsole"_s, u"xterm"_s}) {
            if (QProcess::startDetached(terminal, {}, QDir::homePath()))
                return;
        }
    }

    bool openTerminalRunning(const QStringList &command) override
    {
        // The first terminal that is installed and starts, each given the command's words.
        for (const TerminalLaunch &launch :
             linuxTerminalLaunches(command, qEnvironmentVariable("TERMINAL"))) {
            const QString program = QStandardPaths::findExecutable(launch.program);
            if (program.isEmpty())
                continue;
            if (QProcess::startDetached(program, launch.arguments, QDir::homePath()))
                return true;
        }
        return false;
    }

    void copyToClipboard(const QString &text) override
    {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }
};

} // namespace

std::shared_ptr<PlatformActions> makeDesktopActions()
{
    return std::make_shared<LinuxDesktopActions>();
}

} // namespace moorline
