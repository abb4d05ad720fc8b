#include "ui/networks/NetworksView.h"

#include "state/window/ContainerViewModel.h"
#include "throughput/NetworkThroughputMonitor.h"
#include "ui/networks/NetworkThroughputPanel.h"
#include "ui/widgets/ResourceTable.h"

using namespace Qt::StringLiterals;

namespace moorline {

NetworksView::NetworksView(ContainerViewModel *model, NetworkThroughputMonitor *monitor, QWidget *parent)
    : ListSection(&model->console(), parent), m_monitor(monitor ? monitor : new NetworkThroughputMonitor)
{
    m_monitor->setParent(this);
    table()->setColumnWidths({320});
    NetworksArea *networks = &model->networkArea();
    showList(networks, &NetworksArea::networksChanged, &NetworksArea::networks);
    showListStatus(&networks->listStatus(),
                   tr("The container system is stopped. Start it to see current networks."));

    m_name = addCreateAction(tr("New network name"),
                             [networks](const QString &name) { return networks->createNetwork(name); });
    addRefreshAction([networks] { return networks->refreshNetworks(ReloadRecording::Shown); });
    addSelectionAction(u"delete"_s, tr("Delete"), u"trash"_s, [networks](const NetworkListItem &network) {
        return networks->deleteNetwork(network);
    });
    addInspectAction([](const NetworkListItem &network) { return tr("Network %1").arg(network.name); });

    m_panel = new NetworkThroughputPanel(m_monitor);
    addBelowList(m_panel);
}

void NetworksView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_monitor->start();
}

void NetworksView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_monitor->stop();
}

} // namespace moorline
