#pragma once

#include "models/ResourceTableModels.h"
#include "ui/widgets/ListSection.h"

class QLineEdit;

namespace moorline {

class ContainerViewModel;
class NetworkThroughputMonitor;
class NetworkThroughputPanel;

// The Networks tab: the network list with a name field and its operations, the live
// throughput panel and the console panel. The throughput monitor runs exactly while the
// tab is on screen.
class NetworksView : public ListSection<NetworksTableModel> {
    Q_OBJECT
  public:
    // Takes over `monitor`; without one the view measures the host's interfaces.
    explicit NetworksView(ContainerViewModel *model, NetworkThroughputMonitor *monitor = nullptr,
                          QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    NetworkThroughputMonitor *monitor() const { return m_monitor; }
    NetworkThroughputPanel *throughputPanel() const { return m_panel; }

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    NetworkThroughputMonitor *m_monitor;
    NetworkThroughputPanel *m_panel;
    QLineEdit *m_name;
};

} // namespace moorline
