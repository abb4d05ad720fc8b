#include "ui/snapshots/SnapshotsView.h"

#include "state/window/ContainerViewModel.h"
#include "ui/widgets/ResourceTable.h"

#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace moorline {

SnapshotsView::SnapshotsView(ContainerViewModel *model, QWidget *parent)
    : ListSection(&model->console(), parent), m_model(model)
{
    SnapshotsArea *snapshots = &model->snapshotArea();
    table()->setColumnWidths({600, 220});
    showList(snapshots, &SnapshotsArea::snapshotsChanged, &SnapshotsArea::snapshots);

    // Listing and removing folders is quick and synchronous; only the sizes come later.
    addRefreshAction([snapshots] { snapshots->refreshSnapshots(); });
    addSelectionAction(u"delete"_s, tr("Delete Snapshot"), u"trash"_s,
                       [snapshots](const SnapshotItem &snapshot) { snapshots->deleteSnapshot(snapshot); });
    addAction(
        u"deleteAll"_s, tr("Delete All"), u"trash.slash"_s, [snapshots] { snapshots->deleteAllSnapshots(); },
        [snapshots] { return !snapshots->snapshots().isEmpty(); });
}

void SnapshotsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_model->snapshotArea().refreshSnapshots();
}

} // namespace moorline
