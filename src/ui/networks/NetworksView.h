#pragma once

#include "records/ListRecords.h"
#include "ui/widgets/InspectView.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;

namespace moorline {

class ContainerViewModel;
class NetworkThroughputMonitor;
class NetworkThroughputPanel;
class NetworksTableModel;
class ResourceTable;

// The Networks tab: the network list with a name field and its operations, the live
// throughput panel and the console panel. The throughput monitor runs exactly while the
// tab is on screen.
class NetworksView : public QWidget {
    Q_OBJECT
  public:
    // Takes over `monitor`; without one the view measures the host's interfaces.
    explicit NetworksView(ContainerViewModel *model, NetworkThroughputMonitor *monitor = nullptr,
                          QWidget *parent = nullptr);

    ResourceTable *table() const { return m_table; }
    QLineEdit *nameField() const { return m_name; }
    NetworkThroughputMonitor *monitor() const { return m_monitor; }
    NetworkThroughputPanel *throughputPanel() const { return m_panel; }
    std::optional<NetworkListItem> selectedNetwork() const;
    InspectView *inspectSheet() const { return m_inspectSheet; }

    void createNetwork();
    void showInspector();

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void updateButtons();

    ContainerViewModel *m_model;
    NetworkThroughputMonitor *m_monitor;
    NetworksTableModel *m_rows;
    ResourceTable *m_table;
    NetworkThroughputPanel *m_panel;
    QLineEdit *m_name;
    QPushButton *m_create;
    QList<QPushButton *> m_selectionButtons;
    QPointer<InspectView> m_inspectSheet;
};

} // namespace moorline
