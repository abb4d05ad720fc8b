#include "ui/snapshots/SnapshotsView.h"

#include "state/window/ContainerViewModel.h"
#include "ui/widgets/ResourceTable.h"

#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// A snapshot as a person knows it: by its image where the tool's data names one.
QString snapshotLabel(const SnapshotItem &snapshot)
{
    return snapshot.image.isEmpty() ? snapshot.name : snapshot.image;
}

// What goes: the snapshots with their sizes, once measured. None while the container system is
// known to run: the deletion is refused at once and the console says why.
std::optional<Confirmation> askBeforeDeletingSnapshots(const ServiceArea *service,
                                                       const QList<SnapshotItem> &snapshots,
                                                       const QString &title, const QString &question)
{
    if (service->isServiceRunning())
        return std::nullopt;
    Confirmation confirmation{title,
                              question,
                              SnapshotsView::tr("Snapshot folders are deleted and cannot be recovered."),
                              {},
                              SnapshotsView::tr("Delete")};
    for (const SnapshotItem &snapshot : snapshots)
        confirmation.items.append({snapshotLabel(snapshot), snapshot.size == SnapshotItem::placeholderSize
                                                                ? QString()
                                                                : snapshot.size});
    return confirmation;
}

} // namespace

SnapshotsView::SnapshotsView(ContainerViewModel *model, QWidget *parent)
    : ListSection(&model->console(), parent), m_model(model)
{
    SnapshotsArea *snapshots = &model->snapshotArea();
    const ServiceArea *service = &model->serviceArea();
    table()->setColumnWidths({320, 440, 200});
    showList(snapshots, &SnapshotsArea::snapshotsChanged, &SnapshotsArea::snapshots);

    // Listing and removing folders is quick; the sizes come later, and a deletion first asks
    // whether the container system runs.
    addRefreshAction([snapshots] { snapshots->refreshSnapshots(); });
    addSelectionAction(
        u"delete"_s, tr("Delete Snapshot"), u"trash"_s,
        [snapshots](const SnapshotItem &snapshot) { return snapshots->deleteSnapshot(snapshot); }, {},
        [service](const SnapshotItem &snapshot) {
            return askBeforeDeletingSnapshots(service, {snapshot}, tr("Delete Snapshot"),
                                              tr("Delete the snapshot %1?").arg(snapshotLabel(snapshot)));
        });
    addAction(
        u"deleteAll"_s, tr("Delete All"), u"trash.slash"_s,
        [snapshots] { return snapshots->deleteAllSnapshots(); },
        [snapshots] { return !snapshots->snapshots().isEmpty(); },
        [snapshots, service] {
            const QList<SnapshotItem> all = snapshots->snapshots();
            return askBeforeDeletingSnapshots(
                service, all, tr("Delete All Snapshots"),
                all.size() == 1 ? tr("Delete the snapshot %1?").arg(snapshotLabel(all.first()))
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
