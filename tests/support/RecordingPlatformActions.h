#pragma once

#include "platform/PlatformActions.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace moorline::test {

// Platform actions that only remember what they were asked to do.
class RecordingPlatformActions : public PlatformActions {
  public:
    void showInFileViewer(const QStringList &paths) override { shownInFileViewer.append(paths); }
    void openTerminal() override { ++terminalsOpened; }
    bool openTerminalRunning(const QStringList &command) override
    {
        terminalCommands.append(command);
        return terminalAvailable;
    }
    void copyToClipboard(const QString &text) override { copied.append(text); }

    QList<QStringList> shownInFileViewer; // one entry per call
    int terminalsOpened = 0;
    QList<QStringList> terminalCommands; // one command per call
    bool terminalAvailable = true;       // what openTerminalRunning answers
    QStringList copied;
};

} // namespace moorline::test
