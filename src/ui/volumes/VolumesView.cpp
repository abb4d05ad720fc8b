#include "ui/volumes/VolumesView.h"

#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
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

VolumesView::VolumesView(ContainerViewModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    m_rows = new VolumesTableModel(this);
    m_table = new ResourceTable(m_rows);
    m_table->setColumnWidths({320});
    VolumesArea *volumes = &model->volumeArea();
    ContainersArea *containers = &model->containerArea();
    m_rows->setRows(volumes->volumes());
    connect(volumes, &VolumesArea::volumesChanged, this,
            [this, volumes] { m_rows->setRows(volumes->volumes()); });

    auto *toolbar = new QHBoxLayout;
    m_name = new QLineEdit;
    m_name->setObjectName(u"newName"_s);
    m_name->setPlaceholderText(tr("New volume name"));
    m_name->setFixedWidth(260);
    toolbar->addWidget(m_name);
    m_create = addButton(toolbar, u"create"_s, tr("Create"), u"plus.circle"_s);
    QPushButton *refresh = addButton(toolbar, u"refresh"_s, tr("Refresh"), u"arrow.clockwise"_s);
    QPushButton *remove = addButton(toolbar, u"delete"_s, tr("Delete"), u"trash"_s);
    QPushButton *reveal = addButton(toolbar, u"reveal"_s, revealButtonTitle(), u"folder"_s);
    m_fix = addButton(toolbar, u"fixPermissions"_s, tr("Fix Permissions"), u"key.fill"_s);
    QPushButton *inspect = addButton(toolbar, u"inspect"_s, tr("Inspect"), u"info.circle"_s);
    toolbar->addStretch(1);
    m_selectionButtons = {remove, reveal, m_fix, inspect};

    const auto rules = [this] { updateButtons(); };
    connect(m_create, &QPushButton::clicked, this, &VolumesView::createVolume);
    connect(refresh, &QPushButton::clicked, this,
            [=] { runFromButton(refresh, volumes->refreshVolumes(ReloadRecording::Shown), rules); });
    connect(remove, &QPushButton::clicked, this, [=, this] {
        if (const std::optional<VolumeListItem> volume = selectedVolume())
            runFromButton(remove, volumes->deleteVolume(*volume), rules);
    });
    connect(reveal, &QPushButton::clicked, this, [=, this] {
        if (const std::optional<VolumeListItem> volume = selectedVolume())
            runFromButton(reveal, volumes->revealVolume(*volume), rules);
    });
    connect(m_fix, &QPushButton::clicked, this, &VolumesView::showFixPermissions);
    connect(inspect, &QPushButton::clicked, this, &VolumesView::showInspector);
    connect(m_table, &ResourceTable::rowActivated, this, &VolumesView::showInspector);
    connect(m_table, &ResourceTable::selectionChanged, this, &VolumesView::updateButtons);
    connect(containers, &ContainersArea::containersChanged, this, &VolumesView::updateButtons);

    // The same operations on a row's context menu.
    m_table->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        if (!selectedVolume())
            return;
        QMenu menu;
        for (QPushButton *button : std::as_const(m_selectionButtons))
            menu.addAction(button->icon(), button->text(), button, &QPushButton::click)
                ->setEnabled(button->isEnabled());
        menu.exec(m_table->view()->viewport()->mapToGlobal(position));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(toolbar);
    layout->addWidget(m_table, 1);
    layout->addWidget(new ConsolePanel(&model->console()));
    updateButtons();
}

QString VolumesView::revealButtonTitle()
{
#ifdef Q_OS_MACOS
    return tr("Open in Finder");
#else
    return tr("Show in Files");
#endif
}

std::optional<QString> VolumesView::defaultFixContainerId(const QList<ContainerListItem> &containers)
{
    for (const ContainerListItem &container : containers) {
        if (container.state.toLower().contains(u"running"))
            return container.id;
    }
    if (containers.isEmpty())
        return std::nullopt;
    return containers.first().id;
}

std::optional<VolumeListItem> VolumesView::selectedVolume() const
{
    return m_rows->recordAt(m_table->selectedRow());
}

void VolumesView::updateButtons()
{
    const bool selected = selectedVolume().has_value();
    for (QPushButton *button : std::as_const(m_selectionButtons))
        setActionEnabled(button, selected);
    setActionEnabled(m_fix, selected && !m_model->containerArea().containers().isEmpty());
}

void VolumesView::createVolume()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    runFromButton(m_create, m_model->volumeArea().createVolume(name), [this] { updateButtons(); });
}

void VolumesView::showInspector()
{
    const std::optional<VolumeListItem> volume = selectedVolume();
    if (!volume)
        return;
    auto *sheet =
        new InspectView(tr("Volume %1").arg(volume->name), prettyJSON(JSONValue::object(volume->raw)), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_inspectSheet = sheet;
    sheet->open();
}

void VolumesView::showFixPermissions()
{
    const std::optional<VolumeListItem> volume = selectedVolume();
    if (!volume)
        return;
    ContainersArea *containers = &m_model->containerArea();
    auto *sheet = new FixVolumePermissionsSheet(&m_model->volumeArea(), containers, *volume,
                                                defaultFixContainerId(containers->containers()), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_fixSheet = sheet;
    sheet->open();
}

} // namespace moorline
