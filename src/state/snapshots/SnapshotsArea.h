#pragma once

#include "records/SnapshotItem.h"

#include <QList>
#include <QObject>
#include <QProperty>

#include <qcorotask.h>

namespace moorline {

class CommandConsole;
class ServiceArea;

// The tool's snapshot folders: listed at once, their sizes measured in the background.
class SnapshotsArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::SnapshotItem> snapshots READ snapshots NOTIFY snapshotsChanged)

  public:
    explicit SnapshotsArea(QObject *parent = nullptr);
    // With a console, deletions record their outcome there; with a service, they ask it first
    // whether the container system runs, and are refused while it does.
    SnapshotsArea(CommandConsole *console, ServiceArea *service, QObject *parent);

    QList<SnapshotItem> snapshots() const { return m_snapshots; }

    // Lists the folders newest first with placeholder sizes and the images the tool's data
    // names, then starts measuring them. The sizes are merged by id from the event loop,
    // always after this returns.
    void refreshSnapshots();
    // Removes the snapshot's folder, records the outcome and lists the folders again. The
    // running container system uses its snapshots: then nothing is removed and the console
    // says why.
    QCoro::Task<> deleteSnapshot(SnapshotItem snapshot);
    // Removes every listed folder (failures are passed over), records and lists again;
    // refused as above.
    QCoro::Task<> deleteAllSnapshots();

    // What the console says when a deletion is refused.
    static QString refusedWhileRunningMessage();

  Q_SIGNALS:
    void snapshotsChanged();
    // A measurement has been merged into the list (also emitted when there was nothing to measure).
    void snapshotSizesApplied();

  private:
    void record(const QString &command, const QString &output, const QString &error);
    // Asks the service for its status; true (and the refusal recorded under `command`) while
    // the container system runs.
    QCoro::Task<bool> refusedWhileRunning(QString command);

    CommandConsole *m_console = nullptr;
    ServiceArea *m_service = nullptr;
    Q_OBJECT_BINDABLE_PROPERTY(SnapshotsArea, QList<SnapshotItem>, m_snapshots,
                               &SnapshotsArea::snapshotsChanged)
};

} // namespace moorline
