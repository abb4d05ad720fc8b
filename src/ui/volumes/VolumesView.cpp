#include "ui/volumes/VolumesView.h"

#include "state/volumes/VolumePermissions.h"
#include "state/window/ContainerViewModel.h"
#include "ui/widgets/ResourceTable.h"

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

std::optional<Confirmation> askBeforeDeletingVolumes(const QList<VolumeListItem> &volumes)
{
    Confirmation confirmation{
        volumes.size() == 1 ? VolumesView::tr("Delete Volume") : VolumesView::tr("Delete Volumes"),
        volumes.size() == 1 ? VolumesView::tr("Delete the volume %1?").arg(volumes.first().name)
                            : VolumesView::tr("Delete %1 volumes?").arg(volumes.size()),
        volumes.size() == 1 ? VolumesView::tr("The data it holds is deleted and cannot be recovered.")
                            : VolumesView::tr("The data they hold is deleted and cannot be recovered."),
        {},
        VolumesView::tr("Delete")};
    for (const VolumeListItem &volume : volumes)
        confirmation.items.append({volume.name, {}});
    return confirmation;
}

} // namespace

VolumesView::VolumesView(ContainerViewModel *model, QWidget *parent)
    : ListSection(&model->console(), parent), m_model(model)
{
    VolumesArea *volumes = &model->volumeArea();
    table()->setColumnWidths({320});
    showList(volumes, &VolumesArea::volumesChanged, &VolumesArea::volumes);
    showListStatus(&volumes->listStatus(),
                   tr("The container system is stopped. Start it to see current volumes."));
    m_name = addCreateAction(tr("New volume name"),
                             [volumes](const QString &name) { return volumes->createVolume(name); });
    addRefreshAction([volumes] { return volumes->refreshVolumes(ReloadRecording::Shown); });
    addVolumeActions();
    // The permission fix needs a container to give the files to.
    connect(&model->containerArea(), &ContainersArea::containersChanged, this, &VolumesView::updateActions);
}

void VolumesView::addVolumeActions()
{
    VolumesArea *volumes = &m_model->volumeArea();
    ContainersArea *containers = &m_model->containerArea();
    addBulkSelectionAction(
        u"delete"_s, tr("Delete"), u"trash"_s,
        [volumes](const QList<VolumeListItem> &selection) { return volumes->deleteVolumes(selection); }, {},
        askBeforeDeletingVolumes);
    addSelectionAction(u"reveal"_s, revealButtonTitle(), u"folder"_s,
                       [volumes](const VolumeListItem &volume) { return volumes->revealVolume(volume); });
    addSelectionAction(
        u"fixPermissions"_s, tr("Fix Permissions"), u"key.fill"_s,
        [this](const VolumeListItem &volume) { showFixPermissions(volume); },
        [containers](const VolumeListItem &) { return !containers->containers().isEmpty(); });
    addInspectAction([](const VolumeListItem &volume) { return tr("Volume %1").arg(volume.name); },
                     tr("This volume no longer exists."));
}

QString VolumesView::revealButtonTitle()
{
#ifdef Q_OS_MACOS
    return tr("Open in Finder");
#else
    return tr("Show in Files");
#endif
}

std::optional<QString> VolumesView::defaultFixContainerId(const QString &volumeName,
                                                          const QList<ContainerListItem> &allContainers)
{
    const QList<ContainerListItem> containers = containersMounting(volumeName, allContainers);
    for (const ContainerListItem &container : containers) {
        if (container.state.toLower().contains(u"running"))
            return container.id;
    }
    if (containers.isEmpty())
        return std::nullopt;
    return containers.first().id;
}

void VolumesView::showFixPermissions(const VolumeListItem &volume)
{
    ContainersArea *containers = &m_model->containerArea();
    openSheet(m_fixSheet, &m_model->volumeArea(), containers, volume,
              defaultFixContainerId(volume.name, containers->containers()));
}

} // namespace moorline
