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
    void copyToClipboard(const QString &text) override { copied.append(text); }

    QList<QStringList> shownInFileViewer; // one entry per call
    int terminalsOpened = 0;
    QStringList copied;
};

} // namespace moorline::test
