#include "ui/containers/ContainersView.h"

#include "state/window/ContainerViewModel.h"
#include "ui/containers/ContainerCellDelegate.h"
#include "ui/containers/ContainerLogsWindow.h"
#include "ui/stats/ContainerUsagePanel.h"
#include "ui/widgets/ResourceTable.h"

#include <QDesktopServices>
#include <QTableView>

#include <memory>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// A running container is stopped by its deletion: that is asked once. Stopped ones go in
// one click (their named volumes stay).
std::optional<Confirmation> askBeforeDeletingContainer(const ContainerListItem &container)
{
    if (!isRunningContainer(container))
        return std::nullopt;
    return Confirmation{ContainersView::tr("Delete Container"),
                        ContainersView::tr("Stop and delete %1?").arg(container.name),
                        ContainersView::tr("The container is running. It is stopped and deleted with "
                                           "what it holds; named volumes stay."),
                        {{container.name, container.image}},
                        ContainersView::tr("Stop and Delete")};
}

// Several containers are asked about once, all of them listed, when one of them is running.
std::optional<Confirmation> askBeforeDeletingMany(const QList<ContainerListItem> &containers)
{
    if (containers.size() == 1)
        return askBeforeDeletingContainer(containers.first());
    const auto running = std::count_if(containers.begin(), containers.end(), isRunningContainer);
    if (running == 0)
        return std::nullopt;
    Confirmation confirmation{
        ContainersView::tr("Delete Containers"),
        ContainersView::tr("Delete %1 containers?").arg(containers.size()),
        running == 1
            ? ContainersView::tr("One of them is running: it is stopped first. They are deleted with "
                                 "what they hold; named volumes stay.")
            : ContainersView::tr("%1 of them are running: they are stopped first. They are deleted "
                                 "with what they hold; named volumes stay.")
                  .arg(running),
        {},
        ContainersView::tr("Stop and Delete")};
    for (const ContainerListItem &container : containers)
        confirmation.items.append({container.name, container.image});
    return confirmation;
}

// What "Clean Up Inactive" deletes: the containers the list shows not running, exactly these.
std::optional<Confirmation> askBeforeCleaningUp(const QList<ContainerListItem> &inactive)
{
    Confirmation confirmation{
        ContainersView::tr("Clean Up Inactive"),
        inactive.size() == 1
            ? ContainersView::tr("Delete the container %1?").arg(inactive.first().name)
            : ContainersView::tr("Delete the %1 containers that are not running?").arg(inactive.size()),
        ContainersView::tr("Containers that are not running are deleted with what they "
                           "hold; named volumes stay. This cannot be undone."),
        {},
        ContainersView::tr("Delete")};
    for (const ContainerListItem &container : inactive)
        confirmation.items.append({container.name, container.image});
    return confirmation;
}

} // namespace

ContainersView::ContainersView(ContainerViewModel *model, OpenURL openURL, QWidget *parent)
    : ListSection(&model->console(), parent), m_model(model)
{
    if (!openURL)
        openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    table()->setColumnWidths({180, 250, 80, 84, 70, 150, 160});
    table()->view()->setItemDelegate(new ContainerCellDelegate(rows(), std::move(openURL), table()->view()));
    table()->view()->setMouseTracking(true);
    showList(&model->containerArea(), &ContainersArea::containersChanged, &ContainersArea::containers);
    showListStatus(&model->containerArea().listStatus(),
                   tr("The container system is stopped. Start it to see current containers."));
    addListActions();
    startToolbarRow();
    addContainerActions();
    showUsage();
    showAutoStart();
}

// The check boxes of the containers started when the app starts; ticking one keeps the wish.
void ContainersView::showAutoStart()
{
    Settings *settings = &m_model->settings();
    ContainersArea *containers = &m_model->containerArea();
    rows()->setAutoStartKeys(settings->autoStartContainers());
    connect(settings, &Settings::autoStartContainersChanged, this,
            [this, settings] { rows()->setAutoStartKeys(settings->autoStartContainers()); });
    connect(rows(), &ContainersTableModel::autoStartChangeRequested, this,
            [containers](const ContainerListItem &container, bool start) {
                if (start)
                    containers->addAutoStart(containerKey(container));
                else
                    containers->removeAutoStart(containerKey(container));
            });
}

// The CPU and memory columns, and the selected container's use below the list.
void ContainersView::showUsage()
{
    StatsArea *stats = &m_model->statsArea();
    connect(stats, &StatsArea::usageChanged, this, [this, stats] { rows()->setUsage(stats->usage()); });
    m_usagePanel = new ContainerUsagePanel(stats);
    addBelowList(m_usagePanel);
    connect(table(), &ResourceTable::selectionChanged, this, [this] {
        const std::optional<ContainerListItem> container = selected();
        m_usagePanel->showContainer(container ? container->id : QString(),
                                    container ? container->name : QString());
    });
}

void ContainersView::showEvent(QShowEvent *event)
{
    ListSection::showEvent(event);
    m_model->statsArea().setShown(true);
}

void ContainersView::hideEvent(QHideEvent *event)
{
    ListSection::hideEvent(event);
    m_model->statsArea().setShown(false);
}

// The first row: the whole list, then the selected container's life cycle.
void ContainersView::addListActions()
{
    ContainersArea *containers = &m_model->containerArea();
    addRefreshAction([containers] {
        return containers->refreshContainers(ReloadRecording::Shown, RunningContainers::Remember);
    });
    // Enabled while the list shows a container that is not running; asks with those listed,
    // and deletes only those.
    auto listed = std::make_shared<QList<ContainerListItem>>();
    addAction(
        u"prune"_s, tr("Clean Up Inactive"), u"trash"_s,
        [containers, listed] { return containers->cleanUpInactive(*listed); },
        [containers] { return hasInactiveContainer(containers->containers()); },
        [containers, listed] {
            *listed = inactiveContainers(containers->containers());
            return askBeforeCleaningUp(*listed);
        });
    // These act on every selected container: Start on those not running, Stop on those running.
    using Selection = QList<ContainerListItem>;
    addBulkSelectionAction(
        u"start"_s, tr("Start Container"), u"play.fill"_s,
        [containers](const Selection &items) { return containers->startContainers(items); },
        [](const ContainerListItem &item) { return !isRunningContainer(item); });
    addBulkSelectionAction(
        u"stop"_s, tr("Stop Container"), u"stop.fill"_s,
        [containers](const Selection &items) { return containers->stopContainers(items); },
        isRunningContainer);
    addBulkSelectionAction(
        u"delete"_s, tr("Delete Container"), u"trash"_s,
        [containers](const Selection &items) { return containers->deleteContainers(items); }, {},
        askBeforeDeletingMany);
}

// The second row: what else can be done with the selected container.
void ContainersView::addContainerActions()
{
    ContainersArea *containers = &m_model->containerArea();
    ImagesArea *images = &m_model->imageArea();
    addSelectionAction(u"editContainer"_s, tr("Edit…"), u"slider.horizontal.3"_s,
                       [this](const ContainerListItem &item) { showEditor(item); });
    addSelectionAction(
        u"duplicate"_s, tr("Duplicate…"), u"doc.on.doc"_s,
        [this](const ContainerListItem &item) { showEditor(item, EditContainerSheet::Mode::Duplicate); });
    addSelectionAction(
        u"updateImage"_s, tr("Update Image"), u"arrow.triangle.2.circlepath"_s,
        [images](const ContainerListItem &item) { return images->updateContainerImage(item); });
    addSelectionAction(
        u"openFolder"_s, tr("Open Container Folder"), u"folder"_s,
        [containers](const ContainerListItem &item) { containers->openContainerFolder(item); });
    addSelectionAction(u"openBindMounts"_s, tr("Open Bind Mounts"), u"externaldrive"_s,
                       [containers](const ContainerListItem &item) { containers->openBindMounts(item); });
    addInspectAction([](const ContainerListItem &item) { return tr("Container %1").arg(item.name); },
                     tr("This container no longer exists."));
    addSelectionAction(u"logs"_s, tr("Logs"), u"doc.text"_s,
                       [this](const ContainerListItem &item) { showLogs(item); });
    // A shell needs a running container.
    addSelectionAction(
        u"openShell"_s, tr("Open Shell"), u"terminal"_s,
        [containers](const ContainerListItem &item) { containers->openShell(item); }, isRunningContainer);
}

void ContainersView::showEditor(const ContainerListItem &container, EditContainerSheet::Mode mode)
{
    EditContainerSheet *sheet = openSheet(m_editSheet, &m_model->runImageArea(), container, mode);
    followRow<EditContainerSheet>(
        sheet, rows()->rowOf(container.id),
        [](EditContainerSheet *editor, const std::optional<ContainerListItem> &current) {
            if (current)
                editor->setContainer(*current);
            else
                editor->showGone();
        });
}

ContainerLogsWindow *ContainersView::logsWindow(const QString &containerId) const
{
    return m_logWindows.value(containerId);
}

void ContainersView::showLogs(const ContainerListItem &container)
{
    if (ContainerLogsWindow *open = m_logWindows.value(container.id)) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    const ViewModelServices &services = m_model->services();
    // A window of its own, not modal; it belongs to this view and goes with it.
    auto *window = new ContainerLogsWindow(services.runner, services.clock, &m_model->console(),
                                           services.platform.get(), container.id, container.name, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Closed windows leave empty pointers behind.
    m_logWindows.removeIf([](const auto &entry) { return entry.value().isNull(); });
    m_logWindows.insert(container.id, window);
    window->show();
}

} // namespace moorline
