#include "ui/containers/ContainersView.h"

#include "models/ResourceTableModels.h"
#include "platform/PlatformActions.h"
#include "platform/TerminalCommand.h"
#include "state/window/ContainerViewModel.h"
#include "ui/containers/ContainerCellDelegate.h"
#include "ui/containers/ContainerLogsWindow.h"
#include "ui/containers/EditResourcesSheet.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/InspectView.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/Widgets.h"
#include "json/PrettyPrint.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

ContainersView::ContainersView(ContainerViewModel *model, PlatformActions *platform, OpenURL openURL,
                               QWidget *parent)
    : QWidget(parent), m_model(model), m_platform(platform ? platform : model->services().platform.get())
{
    if (!openURL)
        openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    m_rows = new ContainersTableModel(this);
    m_table = new ResourceTable(m_rows);
    m_table->setColumnWidths({200, 350, 90, 160});
    m_table->view()->setItemDelegate(new ContainerCellDelegate(m_rows, std::move(openURL), m_table->view()));
    m_table->view()->setMouseTracking(true);

    ContainersArea *containers = &model->containerArea();
    m_rows->setRows(containers->containers());
    connect(containers, &ContainersArea::containersChanged, this,
            [this, containers] { m_rows->setRows(containers->containers()); });

    auto *firstRow = new QHBoxLayout;
    auto *secondRow = new QHBoxLayout;
    QPushButton *refresh = addButton(firstRow, u"refresh"_s, tr("Refresh"), u"arrow.clockwise"_s);
    QPushButton *prune = addButton(firstRow, u"prune"_s, tr("Clean Up Inactive"), u"trash"_s);
    QPushButton *start = addButton(firstRow, u"start"_s, tr("Start Container"), u"play.fill"_s);
    QPushButton *stop = addButton(firstRow, u"stop"_s, tr("Stop Container"), u"stop.fill"_s);
    QPushButton *remove = addButton(firstRow, u"delete"_s, tr("Delete Container"), u"trash"_s);
    QPushButton *resources =
        addButton(secondRow, u"editResources"_s, tr("Edit Resources"), u"slider.horizontal.3"_s);
    QPushButton *update =
        addButton(secondRow, u"updateImage"_s, tr("Update Image"), u"arrow.triangle.2.circlepath"_s);
    QPushButton *folder = addButton(secondRow, u"openFolder"_s, tr("Open Container Folder"), u"folder"_s);
    QPushButton *mounts =
        addButton(secondRow, u"openBindMounts"_s, tr("Open Bind Mounts"), u"externaldrive"_s);
    QPushButton *inspect = addButton(secondRow, u"inspect"_s, tr("Inspect"), u"info.circle"_s);
    QPushButton *logs = addButton(secondRow, u"logs"_s, tr("Logs"), u"doc.text"_s);
    m_shellButton = addButton(secondRow, u"openShell"_s, tr("Open Shell"), u"terminal"_s);
    firstRow->addStretch(1);
    secondRow->addStretch(1);
    m_selectionButtons = {start,  stop,   remove,  resources, update,
                          folder, mounts, inspect, logs,      m_shellButton};

    const auto rules = [this] { updateButtons(); };
    connect(refresh, &QPushButton::clicked, this, [=] {
        runFromButton(refresh,
                      containers->refreshContainers(ReloadRecording::Shown, RunningContainers::Remember),
                      rules);
    });
    connect(prune, &QPushButton::clicked, this,
            [=] { runFromButton(prune, containers->pruneContainers(), rules); });
    connectOperation(start, [=](QPushButton *button, const ContainerListItem &item) {
        runFromButton(button, containers->startContainer(item), rules);
    });
    connectOperation(stop, [=](QPushButton *button, const ContainerListItem &item) {
        runFromButton(button, containers->stopContainer(item), rules);
    });
    connectOperation(remove, [=](QPushButton *button, const ContainerListItem &item) {
        runFromButton(button, containers->deleteContainer(item), rules);
    });
    connectOperation(update, [=](QPushButton *button, const ContainerListItem &item) {
        runFromButton(button, model->imageArea().updateContainerImage(item), rules);
    });
    connectOperation(
        folder, [=](QPushButton *, const ContainerListItem &item) { containers->openContainerFolder(item); });
    connectOperation(mounts,
                     [=](QPushButton *, const ContainerListItem &item) { containers->openBindMounts(item); });
    connect(resources, &QPushButton::clicked, this, &ContainersView::showResources);
    connect(inspect, &QPushButton::clicked, this, &ContainersView::showInspector);
    connect(logs, &QPushButton::clicked, this, &ContainersView::showLogs);
    connect(m_shellButton, &QPushButton::clicked, this, &ContainersView::openShell);
    connect(m_table, &ResourceTable::rowActivated, this, &ContainersView::showInspector);
    connect(m_table, &ResourceTable::selectionChanged, this, &ContainersView::updateButtons);

    // The same operations on a row's context menu.
    m_table->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        if (!selectedContainer())
            return;
        QMenu menu;
        for (QPushButton *button : std::as_const(m_selectionButtons))
            menu.addAction(button->icon(), button->text(), button, &QPushButton::click)
                ->setEnabled(button->isEnabled());
        menu.exec(m_table->view()->viewport()->mapToGlobal(position));
    });

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    buttons->addLayout(firstRow);
    buttons->addLayout(secondRow);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(buttons);
    layout->addWidget(m_table, 1);
    layout->addWidget(new ConsolePanel(&model->console()));
    updateButtons();
}

QPushButton *ContainersView::addButton(QLayout *row, const QString &name, const QString &text,
                                       const QString &symbol)
{
    QPushButton *button = symbolButton(text, symbol);
    button->setObjectName(name);
    row->addWidget(button);
    return button;
}

void ContainersView::connectOperation(QPushButton *button,
                                      std::function<void(QPushButton *, const ContainerListItem &)> operation)
{
    connect(button, &QPushButton::clicked, this, [this, button, operation = std::move(operation)] {
        if (const std::optional<ContainerListItem> item = selectedContainer())
            operation(button, *item);
    });
}

std::optional<ContainerListItem> ContainersView::selectedContainer() const
{
    return m_rows->recordAt(m_table->selectedRow());
}

void ContainersView::updateButtons()
{
    const bool selected = selectedContainer().has_value();
    for (QPushButton *button : std::as_const(m_selectionButtons))
        setActionEnabled(button, selected);
    const std::optional<ContainerListItem> item = selectedContainer();
    setActionEnabled(m_shellButton, item && item->state.compare(u"running"_s, Qt::CaseInsensitive) == 0);
}

void ContainersView::showInspector()
{
    const std::optional<ContainerListItem> item = selectedContainer();
    if (!item)
        return;
    auto *sheet =
        new InspectView(tr("Container %1").arg(item->name), prettyJSON(JSONValue::object(item->raw)), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_inspectSheet = sheet;
    sheet->open();
}

void ContainersView::showResources()
{
    const std::optional<ContainerListItem> item = selectedContainer();
    if (!item)
        return;
    auto *sheet = new EditResourcesSheet(&m_model->runImageArea(), *item, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_resourcesSheet = sheet;
    sheet->open();
}

ContainerLogsWindow *ContainersView::logsWindow(const QString &containerId) const
{
    return m_logWindows.value(containerId);
}

void ContainersView::showLogs()
{
    const std::optional<ContainerListItem> item = selectedContainer();
    if (!item)
        return;
    if (ContainerLogsWindow *open = m_logWindows.value(item->id)) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    const ViewModelServices &services = m_model->services();
    // A window of its own, not modal; it belongs to this view and goes with it.
    auto *window = new ContainerLogsWindow(services.runner, services.clock, &m_model->console(), m_platform,
                                           item->id, item->name, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Closed windows leave empty pointers behind.
    m_logWindows.removeIf([](const auto &entry) { return entry.value().isNull(); });
    m_logWindows.insert(item->id, window);
    window->show();
}

QStringList ContainersView::shellCommand(const QString &toolPath, const QString &containerId)
{
    // The script runs inside the container; the container's ID is a word of its own.
    return {toolPath,
            u"exec"_s,
            u"-it"_s,
            containerId,
            u"sh"_s,
            u"-c"_s,
            u"if command -v bash >/dev/null 2>&1; then exec bash -l; fi; exec sh"_s};
}

void ContainersView::openShell()
{
    const std::optional<ContainerListItem> item = selectedContainer();
    if (!item || item->state.compare(u"running"_s, Qt::CaseInsensitive) != 0)
        return;
    const std::optional<QString> tool = m_model->services().runner->containerExecutableURL();
    const QStringList command = shellCommand(tool.value_or(u"container"_s), item->id);
    const QString label = u"container exec -it %1 sh"_s.arg(item->id);
    if (m_platform && m_platform->openTerminalRunning(command)) {
        m_model->console().record(ConsoleEntry::note(
            label, tr("Opened a terminal with a shell in %1.").arg(item->name), QString()));
        return;
    }
    m_model->console().record(ConsoleEntry::note(
        label, QString(),
        tr("No terminal emulator could be started. Run this in a terminal:\n%1").arg(shellQuoted(command))));
}

} // namespace moorline
