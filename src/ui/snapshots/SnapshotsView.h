#pragma once

#include "records/SnapshotItem.h"

#include <QWidget>

#include <optional>

class QPushButton;

namespace moorline {

class ContainerViewModel;
class ResourceTable;
class SnapshotsTableModel;

// The Snapshots tab: the tool's snapshot folders with their time and size, refresh and
// deletion, and the console panel. The list is read again each time the tab appears.
class SnapshotsView : public QWidget {
    Q_OBJECT
  public:
    explicit SnapshotsView(ContainerViewModel *model, QWidget *parent = nullptr);

    ResourceTable *table() const { return m_table; }
    SnapshotsTableModel *rows() const { return m_rows; }
    std::optional<SnapshotItem> selectedSnapshot() const;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void updateButtons();

    ContainerViewModel *m_model;
    SnapshotsTableModel *m_rows;
    ResourceTable *m_table;
    QPushButton *m_delete;
    QPushButton *m_deleteAll;
};

} // namespace moorline
