#include "state/SnapshotsArea.h"

#include "platform/Folders.h"
#include "state/SnapshotListing.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace moorline {

SnapshotsArea::SnapshotsArea(QObject *parent) : QObject(parent) {}

void SnapshotsArea::refreshSnapshots()
{
    const QList<SnapshotItem> items = listSnapshotFolder(containerSnapshotsDirectory());
    m_snapshots = items;
    if (items.isEmpty()) {
        QTimer::singleShot(0, this, &SnapshotsArea::snapshotSizesApplied);
        return;
    }
    // A watcher reports from the event loop even when the measurement is already done, so
    // the merge never runs inside this call. It merges into whatever the list holds by
    // then: rows removed meanwhile stay removed.
    auto *watcher = new QFutureWatcher<QHash<QString, QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        m_snapshots = withMeasuredSizes(m_snapshots.value(), watcher->result());
        watcher->deleteLater();
        Q_EMIT snapshotSizesApplied();
    });
    watcher->setFuture(QtConcurrent::run(&snapshotSizes, items));
}

} // namespace moorline
