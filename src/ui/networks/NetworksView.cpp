#include "ui/networks/NetworksView.h"

#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
#include "throughput/NetworkThroughputMonitor.h"
#include "ui/networks/NetworkThroughputPanel.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/Widgets.h"
#include "json/PrettyPrint.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QPushButton *addButton(QHBoxLayout *row, const QString &name, const QString &text, const QString &symbol)
{
    QPushButton *button = symbolButton(text, symbol);
    button->setObjectName(name);
    row->addWidget(button);
    return button;
}

} // namespace

NetworksView::NetworksView(ContainerViewModel *model, NetworkThroughputMonitor *monitor, QWidget *parent)
    : QWidget(parent), m_model(model), m_monitor(monitor ? monitor : new NetworkThroughputMonitor)
{
    m_monitor->setParent(this);
    m_rows = new NetworksTableModel(this);
    m_table = new ResourceTable(m_rows);
    m_table->setColumnWidths({320});
    NetworksArea *networks = &model->networkArea();
    m_rows->setRows(networks->networks());
    connect(networks, &NetworksArea::networksChanged, this,
            [this, networks] { m_rows->setRows(networks->networks()); });

    auto *toolbar = new QHBoxLayout;
    m_name = new QLineEdit;
    m_name->setObjectName(u"newName"_s);
    m_name->setPlaceholderText(tr("New network name"));
    m_name->setFixedWidth(260);
    toolbar->addWidget(m_name);
    m_create = addButton(toolbar, u"create"_s, tr("Create"), u"plus.circle"_s);
    QPushButton *refresh = addButton(toolbar, u"refresh"_s, tr("Refresh"), u"arrow.clockwise"_s);
    QPushButton *remove = addButton(toolbar, u"delete"_s, tr("Delete"), u"trash"_s);
    QPushButton *inspect = addButton(toolbar, u"inspect"_s, tr("Inspect"), u"info.circle"_s);
    toolbar->addStretch(1);
    m_selectionButtons = {remove, inspect};

    const auto rules = [this] { updateButtons(); };
    connect(m_create, &QPushButton::clicked, this, &NetworksView::createNetwork);
    connect(refresh, &QPushButton::clicked, this,
            [=] { runFromButton(refresh, networks->refreshNetworks(ReloadRecording::Shown), rules); });
    connect(remove, &QPushButton::clicked, this, [=, this] {
        if (const std::optional<NetworkListItem> network = selectedNetwork())
            runFromButton(remove, networks->deleteNetwork(*network), rules);
    });
    connect(inspect, &QPushButton::clicked, this, &NetworksView::showInspector);
    connect(m_table, &ResourceTable::rowActivated, this, &NetworksView::showInspector);
    connect(m_table, &ResourceTable::selectionChanged, this, &NetworksView::updateButtons);

    m_table->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        if (!selectedNetwork())
            return;
        QMenu menu;
        for (QPushButton *button : std::as_const(m_selectionButtons))
            menu.addAction(button->icon(), button->text(), button, &QPushButton::click)
                ->setEnabled(button->isEnabled());
        menu.exec(m_table->view()->viewport()->mapToGlobal(position));
    });

    m_panel = new NetworkThroughputPanel(m_monitor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(toolbar);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_panel);
    layout->addWidget(new ConsolePanel(&model->console()));
    updateButtons();
}

std::optional<NetworkListItem> NetworksView::selectedNetwork() const
{
    return m_rows->recordAt(m_table->selectedRow());
}

void NetworksView::updateButtons()
{
    const bool selected = selectedNetwork().has_value();
    for (QPushButton *button : std::as_const(m_selectionButtons))
        setActionEnabled(button, selected);
}

void NetworksView::createNetwork()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    runFromButton(m_create, m_model->networkArea().createNetwork(name), [this] { updateButtons(); });
}

void NetworksView::showInspector()
{
    const std::optional<NetworkListItem> network = selectedNetwork();
    if (!network)
        return;
    auto *sheet = new InspectView(tr("Network %1").arg(network->name),
                                  prettyJSON(JSONValue::object(network->raw)), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_inspectSheet = sheet;
    sheet->open();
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
