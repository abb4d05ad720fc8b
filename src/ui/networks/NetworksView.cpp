#include "ui/networks/NetworksView.h"

#include "state/window/ContainerViewModel.h"
#include "throughput/NetworkThroughputMonitor.h"
#include "ui/networks/NetworkThroughputPanel.h"
#include "ui/widgets/ResourceTable.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace moorline {

NetworksView::NetworksView(ContainerViewModel *model, NetworkThroughputMonitor *monitor, QWidget *parent)
    : ListSection(&model->console(), parent), m_monitor(monitor ? monitor : new NetworkThroughputMonitor)
{
    m_monitor->setParent(this);
    table()->setColumnWidths({320});
    NetworksArea *networks = m_networks = &model->networkArea();
    showList(networks, &NetworksArea::networksChanged, &NetworksArea::networks);
    showListStatus(&networks->listStatus(),
                   tr("The container system is stopped. Start it to see current networks."));

    const auto available = [networks] { return !networks->networksUnsupported(); };
    m_name = addCreateAction(
        tr("New network name"), [networks](const QString &name) { return networks->createNetwork(name); },
        available);
    addRefreshAction([networks] { return networks->refreshNetworks(ReloadRecording::Shown); });
    addBulkSelectionAction(
        u"delete"_s, tr("Delete"), u"trash"_s,
        [networks](const QList<NetworkListItem> &selection) { return networks->deleteNetworks(selection); },
        [available](const NetworkListItem &) { return available(); });
    addInspectAction([](const NetworkListItem &network) { return tr("Network %1").arg(network.name); },
                     tr("This network no longer exists."));

    m_unsupported = new QLabel(NetworksArea::unsupportedText);
    m_unsupported->setObjectName(u"networksUnsupported"_s);
    m_unsupported->setWordWrap(true);
    addAboveList(m_unsupported);
    connect(networks, &NetworksArea::networksUnsupportedChanged, this, &NetworksView::showSupport);
    showSupport();

    m_panel = new NetworkThroughputPanel(m_monitor);
    addBelowList(m_panel);
}

void NetworksView::showSupport()
{
    const bool unsupported = m_networks->networksUnsupported();
    m_unsupported->setVisible(unsupported);
    m_name->setEnabled(!unsupported);
    updateActions();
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
