#pragma once

#include "models/ResourceTableModels.h"
#include "ui/widgets/ListSection.h"

class QLabel;
class QLineEdit;

namespace moorline {

class ContainerViewModel;
class NetworksArea;
class NetworkThroughputMonitor;
class NetworkThroughputPanel;

// The Networks tab: the network list with a name field and its operations, the live
// throughput panel and the console panel. The throughput monitor runs exactly while the
// tab is on screen. On a tool without networks a line says so and the operations are off.
class NetworksView : public ListSection<NetworksTableModel> {
    Q_OBJECT
  public:
    // Takes over `monitor`; without one the view measures the host's interfaces.
    explicit NetworksView(ContainerViewModel *model, NetworkThroughputMonitor *monitor = nullptr,
                          QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    NetworkThroughputMonitor *monitor() const { return m_monitor; }
    NetworkThroughputPanel *throughputPanel() const { return m_panel; }
    // The line shown while the tool has no networks.
    QLabel *unsupportedLine() const { return m_unsupported; }

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    // Shows the line and turns the operations off while the tool has no networks.
    void showSupport();

    NetworksArea *m_networks;
    NetworkThroughputMonitor *m_monitor;
    NetworkThroughputPanel *m_panel;
    QLineEdit *m_name;
    QLabel *m_unsupported;
};

} // namespace moorline
