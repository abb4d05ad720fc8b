#pragma once

#include "records/SnapshotItem.h"

#include <QList>
#include <QObject>
#include <QProperty>

namespace moorline {

class CommandConsole;

// The tool's snapshot folders: listed at once, their sizes measured in the background.
class SnapshotsArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::SnapshotItem> snapshots READ snapshots NOTIFY snapshotsChanged)

  public:
    explicit SnapshotsArea(QObject *parent = nullptr);
    // With a console, deletions record their outcome there.
    SnapshotsArea(CommandConsole *console, QObject *parent);

    QList<SnapshotItem> snapshots() const { return m_snapshots; }

    // Lists the folders newest first with placeholder sizes, then starts measuring them.
    // The sizes are merged by id from the event loop, always after this returns.
    void refreshSnapshots();
    // Removes the snapshot's folder, records the outcome and lists the folders again.
    void deleteSnapshot(const SnapshotItem &snapshot);
    // Removes every listed folder (failures are passed over), records and lists again.
    void deleteAllSnapshots();

  Q_SIGNALS:
    void snapshotsChanged();
    // A measurement has been merged into the list (also emitted when there was nothing to measure).
    void snapshotSizesApplied();

  private:
    void record(const QString &command, const QString &output, const QString &error);

    CommandConsole *m_console = nullptr;
    Q_OBJECT_BINDABLE_PROPERTY(SnapshotsArea, QList<SnapshotItem>, m_snapshots,
                               &SnapshotsArea::snapshotsChanged)
};

} // namespace moorline
