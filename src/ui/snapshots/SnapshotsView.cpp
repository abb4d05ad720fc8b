#include "ui/snapshots/SnapshotsView.h"

#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

SnapshotsView::SnapshotsView(ContainerViewModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    m_rows = new SnapshotsTableModel(this);
    m_table = new ResourceTable(m_rows);
    m_table->setColumnWidths({600, 220});
    SnapshotsArea *snapshots = &model->snapshotArea();
    m_rows->setRows(snapshots->snapshots());
    connect(snapshots, &SnapshotsArea::snapshotsChanged, this, [this, snapshots] {
        m_rows->setRows(snapshots->snapshots());
        updateButtons();
    });

    auto *toolbar = new QHBoxLayout;
    QPushButton *refresh = symbolButton(tr("Refresh"), u"arrow.clockwise"_s);
    refresh->setObjectName(u"refresh"_s);
    m_delete = symbolButton(tr("Delete Snapshot"), u"trash"_s);
    m_delete->setObjectName(u"delete"_s);
    m_deleteAll = symbolButton(tr("Delete All"), u"trash.slash"_s);
    m_deleteAll->setObjectName(u"deleteAll"_s);
    toolbar->addWidget(refresh);
    toolbar->addWidget(m_delete);
    toolbar->addWidget(m_deleteAll);
    toolbar->addStretch(1);

    // Listing and removing folders is quick and synchronous; only the sizes come later.
    connect(refresh, &QPushButton::clicked, snapshots, &SnapshotsArea::refreshSnapshots);
    connect(m_delete, &QPushButton::clicked, this, [this, snapshots] {
        if (const std::optional<SnapshotItem> snapshot = selectedSnapshot())
            snapshots->deleteSnapshot(*snapshot);
    });
    connect(m_deleteAll, &QPushButton::clicked, snapshots, &SnapshotsArea::deleteAllSnapshots);
    connect(m_table, &ResourceTable::selectionChanged, this, &SnapshotsView::updateButtons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(toolbar);
    layout->addWidget(m_table, 1);
    layout->addWidget(new ConsolePanel(&model->console()));
    updateButtons();
}

std::optional<SnapshotItem> SnapshotsView::selectedSnapshot() const
{
    return m_rows->recordAt(m_table->selectedRow());
}

void SnapshotsView::updateButtons()
{
    setActionEnabled(m_delete, selectedSnapshot().has_value());
    setActionEnabled(m_deleteAll, !m_model->snapshotArea().snapshots().isEmpty());
}

void SnapshotsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_model->snapshotArea().refreshSnapshots();
}

} // namespace moorline
