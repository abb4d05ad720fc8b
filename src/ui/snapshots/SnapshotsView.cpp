#include "ui/snapshots/SnapshotsView.h"

#include "state/window/ContainerViewModel.h"
#include "ui/widgets/ResourceTable.h"

#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// What goes: the snapshots with their sizes, once measured.
Confirmation askBeforeDeletingSnapshots(const QList<SnapshotItem> &snapshots, const QString &title,
                               const QString &question)
{
    Confirmation confirmation{title,
                              question,
                              SnapshotsView::tr("Snapshot folders are deleted and cannot be recovered."),
                              {},
                              SnapshotsView::tr("Delete")};
    for (const SnapshotItem &snapshot : snapshots)
        confirmation.items.append(
            {snapshot.name, snapshot.size == SnapshotItem::placeholderSize ? QString() : snapshot.size});
    return confirmation;
}

} // namespace

SnapshotsView::SnapshotsView(ContainerViewModel *model, QWidget *parent)
    : ListSection(&model->console(), parent), m_model(model)
{
    SnapshotsArea *snapshots = &model->snapshotArea();
    table()->setColumnWidths({600, 220});
    showList(snapshots, &SnapshotsArea::snapshotsChanged, &SnapshotsArea::snapshots);

    // Listing and removing folders is quick and synchronous; only the sizes come later.
    addRefreshAction([snapshots] { snapshots->refreshSnapshots(); });
    addSelectionAction(
        u"delete"_s, tr("Delete Snapshot"), u"trash"_s,
        [snapshots](const SnapshotItem &snapshot) { snapshots->deleteSnapshot(snapshot); }, {},
        [](const SnapshotItem &snapshot) -> std::optional<Confirmation> {
            return askBeforeDeletingSnapshots({snapshot}, tr("Delete Snapshot"),
                                     tr("Delete the snapshot %1?").arg(snapshot.name));
        });
    addAction(
        u"deleteAll"_s, tr("Delete All"), u"trash.slash"_s, [snapshots] { snapshots->deleteAllSnapshots(); },
        [snapshots] { return !snapshots->snapshots().isEmpty(); },
        [snapshots]() -> std::optional<Confirmation> {
            const QList<SnapshotItem> all = snapshots->snapshots();
            return askBeforeDeletingSnapshots(all, tr("Delete All Snapshots"),
                                     all.size() == 1 ? tr("Delete the snapshot %1?").arg(all.first().name)
                                                     : tr("Delete all %1 snapshots?").arg(all.size()));
        });
}

void SnapshotsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_model->snapshotArea().refreshSnapshots();
}

} // namespace moorline
