#pragma once

#include "models/ResourceTableModels.h"
#include "ui/widgets/ListSection.h"

namespace moorline {

class ContainerViewModel;

// The Snapshots tab: the tool's snapshot folders with their time and size, refresh and
// deletion, and the console panel. The list is read again each time the tab appears.
class SnapshotsView : public ListSection<SnapshotsTableModel> {
    Q_OBJECT
  public:
    explicit SnapshotsView(ContainerViewModel *model, QWidget *parent = nullptr);

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    ContainerViewModel *m_model;
};

} // namespace moorline
