#include "state/window/ContainerViewModel.h"

#include "cli/ContainerCLI.h"
#include "platform/Folders.h"

#include <QPointer>

namespace moorline {

namespace {

// Before the first load: lets the window appear before any tool runs.
constexpr std::chrono::milliseconds firstLoadDelay{150};
// After the containers list, the other steps of the first load start spread out, so the tool
// is not asked for everything at the same moment.
constexpr std::chrono::milliseconds statusCheckDelay{200};
constexpr std::chrono::milliseconds imageListDelay{300};
constexpr std::chrono::milliseconds autoStartDelay{350};
constexpr std::chrono::milliseconds volumeListDelay{450};
constexpr std::chrono::milliseconds networkListDelay{600};

ViewModelServices withDefaults(ViewModelServices services, ToolActivity *activity)
{
    if (!services.runner)
        services.runner = std::make_shared<ContainerCLI>();
    services.runner = std::make_shared<TrackingToolRunner>(std::move(services.runner), activity);
    if (!services.clock)
        services.clock = std::make_shared<SystemClock>();
    return services;
}

// Waits, then runs a step unless the view model is gone by then.
QCoro::Task<> afterDelay(QPointer<ContainerViewModel> model, std::shared_ptr<Clock> clock,
                         std::chrono::milliseconds delay,
                         std::function<QCoro::Task<>(ContainerViewModel &)> step)
{
    co_await clock->sleep(delay);
    if (model)
        co_await step(*model);
}

// Starts the containers to start with the app, then reloads the list, remembering the running ones.
QCoro::Task<> autoStartThenReload(ContainersArea &containers)
{
    QPointer<ContainersArea> guard(&containers);
    co_await containers.autoStartContainers();
    if (guard)
        co_await containers.refreshContainers(ReloadRecording::Silent, RunningContainers::Remember);
}

} // namespace

ContainerViewModel::ContainerViewModel(ViewModelServices services, QObject *parent)
    : QObject(parent), m_activity(this), m_services(withDefaults(std::move(services), &m_activity)),
      m_settings(this), m_console(m_services.runner, m_services.clock, this),
      m_entrypoints(areaContext(), this), m_service(areaContext(), this),
      m_containers(areaContext(), &m_entrypoints, this),
      m_images(areaContext(), &m_containers, m_services.endpoints, this),
      m_build(areaContext(), &m_images, this), m_buildHistory(BuildHistory::defaultPath(), &m_console, this),
      m_builder(areaContext(), &m_build, this), m_imageSearch(&m_images, m_services.endpoints, this),
      m_volumes(areaContext(), &m_containers, this), m_networks(areaContext(), &m_containers, this),
      m_snapshots(&m_console, &m_service, this), m_kernel(areaContext(), m_services.endpoints, this),
      m_install(
          areaContext(), [this] { return m_service.startService(); },
          [this] { return m_kernel.configureKernel(); }, [this] { return refreshAll(); },
          InstallArea::fixedHomebrewPaths, this),
      m_runImage(areaContext(), &m_entrypoints, &m_containers, &m_images, &m_volumes, this),
      m_commandImport(areaContext(), &m_runImage, this), m_registries(areaContext(), this),
      m_stats(areaContext(), &m_containers, this),
      m_disk(areaContext(), &m_containers, &m_images, &m_volumes, &m_networks, this),
      m_follower(
          m_services.clock, [this](FollowedLists lists) { return reloadFollowedLists(lists); }, this)
{
    m_follower.setDataFolder(containerDataDirectory());
    connect(&m_build, &BuildArea::buildFinished, this,
            [this](const BuildRequest &request, const QDateTime &started, qint64 durationMs) {
                m_buildHistory.add(
                    {QString(), request, started, durationMs, m_build.outcome(), m_build.rawLog(), false});
            });
    // The live figures name other running containers than the list: started or stopped outside.
    connect(&m_stats, &StatsArea::runningContainersDiffer, this,
            [this] { m_follower.request(FollowedList::Containers); });
    // The containers' states, ports, images and the rest change with the service.
    connect(&m_service, &ServiceArea::serviceStarted, this, [this] { reloadLists(ServiceChange::Started); });
    connect(&m_service, &ServiceArea::serviceStopped, this, [this] { reloadLists(ServiceChange::Stopped); });
    // A list that finds the service down (stopped outside this window) has the service asked
    // again, so the window offers the start.
    for (ListStatus *status : {&m_containers.listStatus(), &m_images.listStatus(), &m_volumes.listStatus(),
                               &m_networks.listStatus()})
        connect(status, &ListStatus::isOutOfDateChanged, this, [this, status] {
            if (status->isOutOfDate() && m_service.isServiceRunning())
                m_service.checkServiceStatus();
        });
}

ContainerViewModel::~ContainerViewModel() = default;

AreaContext ContainerViewModel::areaContext()
{
    return AreaContext{m_services.runner, m_services.clock, &m_console, &m_settings, m_services.platform};
}

QCoro::Task<> ContainerViewModel::refreshAll()
{
    QPointer<ContainerViewModel> self(this);
    m_isLoading = true;
    co_await m_service.checkServiceStatus();
    if (self)
        co_await m_containers.refreshContainers(ReloadRecording::Silent, RunningContainers::Remember);
    if (self)
        co_await reloadOtherLists();
    if (!self)
        co_return;
    m_snapshots.refreshSnapshots();
    m_isLoading = false;
}

QCoro::Task<> ContainerViewModel::reloadLists(ServiceChange change)
{
    QPointer<ContainerViewModel> self(this);
    ++m_listReloadsRunning;
    // The containers stopped with the service stay remembered for the next launch's auto-start.
    co_await m_containers.refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered);
    // The launch's auto-start found the service down: it runs once the service is up.
    if (self && change == ServiceChange::Started && m_autoStartPending && m_containers.hasReadList()) {
        m_autoStartPending = false;
        co_await autoStartThenReload(m_containers);
    }
    if (self)
        co_await reloadOtherLists();
    if (self)
        --m_listReloadsRunning;
}

QCoro::Task<> ContainerViewModel::reloadOtherLists()
{
    QPointer<ContainerViewModel> self(this);
    co_await m_images.refreshImages(ReloadRecording::Silent);
    if (self)
        co_await m_volumes.refreshVolumes(ReloadRecording::Silent);
    if (self)
        co_await m_networks.refreshNetworks(ReloadRecording::Silent);
}

QCoro::Task<> ContainerViewModel::reloadFollowedLists(FollowedLists lists)
{
    QPointer<ContainerViewModel> self(this);
    if (lists & FollowedList::Containers)
        co_await m_containers.refreshContainers(ReloadRecording::Silent, RunningContainers::Remember);
    if (self && (lists & FollowedList::Images))
        co_await m_images.refreshImages(ReloadRecording::Silent);
    if (self && (lists & FollowedList::Volumes))
        co_await m_volumes.refreshVolumes(ReloadRecording::Silent);
    if (self && (lists & FollowedList::Networks))
        co_await m_networks.refreshNetworks(ReloadRecording::Silent);
}

void ContainerViewModel::setWindowShown(bool shown)
{
    m_windowShown = shown;
    updateFollowing();
}

void ContainerViewModel::windowActivated()
{
    m_follower.request(everyFollowedList);
}

void ContainerViewModel::updateFollowing()
{
    m_follower.setShown(m_windowShown && m_firstLoadDone);
}

QCoro::Task<> ContainerViewModel::initialLoad()
{
    QPointer<ContainerViewModel> self(this);
    const auto clock = m_services.clock;
    const std::chrono::milliseconds firstDelay = firstLoadDelay;
    co_await clock->sleep(firstDelay);
    if (!self)
        co_return;
    if (m_install.promptInstallIfToolMissing())
        co_return;
    // Started at once: each begins its delay now and overlaps the others.
    auto status = afterDelay(self, clock, statusCheckDelay,
                             [](ContainerViewModel &m) { return m.m_service.checkServiceStatus(); });
    co_await m_containers.refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered);
    if (!self)
        co_return;
    auto autoStart = afterDelay(self, clock, autoStartDelay, [](ContainerViewModel &m) -> QCoro::Task<> {
        // Without a list (the service is down) nothing can start yet.
        m.m_autoStartPending = !m.m_containers.hasReadList();
        return autoStartThenReload(m.m_containers);
    });
    auto images = afterDelay(self, clock, imageListDelay, [](ContainerViewModel &m) {
        return m.m_images.refreshImages(ReloadRecording::Silent);
    });
    auto volumes = afterDelay(self, clock, volumeListDelay, [](ContainerViewModel &m) {
        return m.m_volumes.refreshVolumes(ReloadRecording::Silent);
    });
    auto networks = afterDelay(self, clock, networkListDelay, [](ContainerViewModel &m) {
        return m.m_networks.refreshNetworks(ReloadRecording::Silent);
    });
    // Settled when every staggered step has finished.
    co_await status;
    co_await autoStart;
    co_await images;
    co_await volumes;
    co_await networks;
    if (!self)
        co_return;
    m_firstLoadDone = true;
    updateFollowing();
}

} // namespace moorline
