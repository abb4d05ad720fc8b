#pragma once

#include <QString>
#include <QStringList>

namespace moorline {

// Desktop actions that differ between macOS and Linux. The user interface supplies
// the real implementation; tests use a recording fake.
class PlatformActions {
  public:
    virtual ~PlatformActions() = default;
    // Shows the given paths selected in the file viewer.
    virtual void showInFileViewer(const QStringList &paths) = 0;
    // Opens a terminal window.
    virtual void openTerminal() = 0;
    // Opens a terminal window running the command (an argument vector: the program, then
    // its arguments; never a shell command line). False when no terminal could be started
    // (without a desktop there is none).
    virtual bool openTerminalRunning(const QStringList &command)
    {
        Q_UNUSED(command)
        return false;
    }
    virtual void copyToClipboard(const QString &text) = 0;
};

} // namespace moorline
