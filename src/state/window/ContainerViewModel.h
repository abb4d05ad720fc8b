#pragma once

#include "cli/ToolActivity.h"
#include "cli/ToolRunner.h"
#include "endpoints/Endpoints.h"
#include "state/build/BuildArea.h"
#include "state/build/BuildHistory.h"
#include "state/build/BuilderArea.h"
#include "state/containers/ContainersArea.h"
#include "state/containers/EntrypointScripts.h"
#include "state/images/ImageSearchArea.h"
#include "state/images/ImagesArea.h"
#include "state/networks/NetworksArea.h"
#include "state/registries/RegistriesArea.h"
#include "state/run/CommandImportArea.h"
#include "state/run/RunImageArea.h"
#include "state/snapshots/SnapshotsArea.h"
#include "state/stats/DiskArea.h"
#include "state/stats/StatsArea.h"
#include "state/system/InstallArea.h"
#include "state/system/KernelArea.h"
#include "state/system/ServiceArea.h"
#include "state/volumes/VolumesArea.h"
#include "state/window/AreaContext.h"
#include "state/window/Clock.h"
#include "state/window/CommandConsole.h"
#include "state/window/ListFollower.h"
#include "state/window/Settings.h"

#include <QObject>
#include <QProperty>

#include <qcorotask.h>

#include <memory>

namespace moorline {

class PlatformActions;

// What a view model needs from outside; tests replace any of them.
struct ViewModelServices {
    std::shared_ptr<ToolRunner> runner; // the real tool when none
    std::shared_ptr<Clock> clock;       // real time when none
    Endpoints endpoints = Endpoints::fromEnvironment();
    std::shared_ptr<PlatformActions> platform; // supplied by the user interface
};

// The state of one main window. It creates the areas with the shared services, exposes
// each, and runs the loads that span them: the combined reload and the first load.
class ContainerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

  public:
    explicit ContainerViewModel(ViewModelServices services = {}, QObject *parent = nullptr);
    ~ContainerViewModel() override;

    const ViewModelServices &services() const { return m_services; }
    // The tool runs in progress, for showing that the window waits on a tool.
    ToolActivity &toolActivity() { return m_activity; }
    Settings &settings() { return m_settings; }
    CommandConsole &console() { return m_console; }
    ServiceArea &serviceArea() { return m_service; }
    ContainersArea &containerArea() { return m_containers; }
    ImagesArea &imageArea() { return m_images; }
    BuildArea &buildArea() { return m_build; }
    // Every build the window ran, kept across restarts.
    BuildHistory &buildHistory() { return m_buildHistory; }
    BuilderArea &builderArea() { return m_builder; }
    ImageSearchArea &imageSearchArea() { return m_imageSearch; }
    VolumesArea &volumeArea() { return m_volumes; }
    NetworksArea &networkArea() { return m_networks; }
    SnapshotsArea &snapshotArea() { return m_snapshots; }
    EntrypointScripts &entrypointScripts() { return m_entrypoints; }
    KernelArea &kernelArea() { return m_kernel; }
    InstallArea &installArea() { return m_install; }
    RunImageArea &runImageArea() { return m_runImage; }
    CommandImportArea &commandImportArea() { return m_commandImport; }
    RegistriesArea &registriesArea() { return m_registries; }
    StatsArea &statsArea() { return m_stats; }
    DiskArea &diskArea() { return m_disk; }
    // Reloads the lists when something outside the window may have changed them.
    ListFollower &listFollower() { return m_follower; }

    bool isLoading() const { return m_isLoading; }

    // The service status and every list, one after the other.
    QCoro::Task<> refreshAll();
    enum class ServiceChange { Started, Stopped };
    // Every list the tool gives, one after the other, silently: after the service has started
    // or stopped (a list that cannot be read then is marked out of date). The first start
    // after a launch that found the service down also starts the containers to start with the app.
    QCoro::Task<> reloadLists(ServiceChange change);
    // How many of those reloads are still running (the service's start and stop begin them
    // without waiting: whoever ends the window early can wait for them to settle).
    int listReloadsRunning() const { return m_listReloadsRunning; }
    // The window's first load: the containers at once, the rest staggered. Completes
    // when all of it has settled; has the install area open its prompt instead when there is no tool.
    QCoro::Task<> initialLoad();

    // Whether the window is on screen (shown and not minimised) and whether it became the
    // active window: the lists follow the tool only while it is, once the first load is done.
    void setWindowShown(bool shown);
    void windowActivated();

  Q_SIGNALS:
    void isLoadingChanged();

  private:
    AreaContext areaContext();
    // The images, volumes and networks, one after the other, silently.
    QCoro::Task<> reloadOtherLists();
    // The lists the follower asks for, silently, one after the other.
    QCoro::Task<> reloadFollowedLists(FollowedLists lists);
    void updateFollowing();

    ToolActivity m_activity; // before the services: their runner reports to it
    ViewModelServices m_services;
    Settings m_settings;
    CommandConsole m_console;
    EntrypointScripts m_entrypoints;
    ServiceArea m_service;
    ContainersArea m_containers;
    ImagesArea m_images;
    BuildArea m_build;
    BuildHistory m_buildHistory;
    BuilderArea m_builder;
    ImageSearchArea m_imageSearch;
    VolumesArea m_volumes;
    NetworksArea m_networks;
    SnapshotsArea m_snapshots;
    KernelArea m_kernel;
    InstallArea m_install;
    RunImageArea m_runImage;
    CommandImportArea m_commandImport;
    RegistriesArea m_registries;
    StatsArea m_stats;
    DiskArea m_disk;
    ListFollower m_follower;
    int m_listReloadsRunning = 0;
    bool m_windowShown = false;
    bool m_firstLoadDone = false;
    bool m_autoStartPending = false; // the launch's auto-start waits for the service
    Q_OBJECT_BINDABLE_PROPERTY(ContainerViewModel, bool, m_isLoading, &ContainerViewModel::isLoadingChanged)
};

} // namespace moorline
