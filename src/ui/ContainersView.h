#pragma once

#include "records/ListRecords.h"
#include "ui/EditResourcesSheet.h"
#include "ui/InspectView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace moorline {

class ContainerViewModel;
class ContainersTableModel;
class PlatformActions;
class ResourceTable;

// The Containers tab: the container list with its operations in two rows of buttons,
// the console panel, and the inspect and resources sheets.
class ContainersView : public QWidget {
    Q_OBJECT
  public:
    using OpenURL = std::function<void(const QUrl &)>;

    // `openURL` opens port links; the desktop's browser when none is given.
    ContainersView(ContainerViewModel *model, PlatformActions *platform, OpenURL openURL = {},
                   QWidget *parent = nullptr);

    ResourceTable *table() const { return m_table; }
    ContainersTableModel *rows() const { return m_rows; }
    // The row selected now; none without a selection.
    std::optional<ContainerListItem> selectedContainer() const;

    InspectView *inspectSheet() const { return m_inspectSheet; }
    EditResourcesSheet *resourcesSheet() const { return m_resourcesSheet; }

    void showInspector();
    void showResources();

  private:
    QPushButton *addButton(QLayout *row, const QString &name, const QString &text, const QString &symbol);
    // Runs an operation on the selected container from a button; nothing without a selection.
    void connectOperation(QPushButton *button,
                          std::function<void(QPushButton *, const ContainerListItem &)> operation);
    void updateButtons();

    ContainerViewModel *m_model;
    ContainersTableModel *m_rows;
    ResourceTable *m_table;
    QList<QPushButton *> m_selectionButtons;
    QPointer<InspectView> m_inspectSheet;
    QPointer<EditResourcesSheet> m_resourcesSheet;
};

} // namespace moorline
