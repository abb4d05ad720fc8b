#include "state/window/ContainerViewModel.h"

#include "cli/ContainerCLI.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace moorline {

namespace {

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

} // namespace

ContainerViewModel::ContainerViewModel(ViewModelServices services, QObject *parent)
    : QObject(parent), m_activity(this), m_services(withDefaults(std::move(services), &m_activity)),
      m_settings(this), m_console(m_services.runner, m_services.clock, this),
      m_entrypoints(areaContext(), this), m_service(areaContext(), this),
      m_containers(areaContext(), &m_entrypoints, this),
      m_images(areaContext(), &m_containers, m_services.endpoints, this),
      m_imageSearch(&m_images, m_services.endpoints, this), m_volumes(areaContext(), this),
      m_networks(areaContext(), this), m_snapshots(&m_console, this),
      m_kernel(areaContext(), m_services.endpoints, this),
      m_install(
          areaContext(), [this] { return m_service.startService(); },
          [this] { return m_kernel.configureKernel(); }, [this] { return refreshAll(); },
          InstallArea::fixedHomebrewPaths, this),
      m_runImage(areaContext(), &m_entrypoints, &m_containers, &m_volumes, this),
      m_commandImport(areaContext(), &m_entrypoints, &m_runImage, &m_containers, &m_images, this)
{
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
        co_await m_containers.refreshContainers(false, true);
    if (self)
        co_await m_images.refreshImages(false);
    if (self)
        co_await m_volumes.refreshVolumes(false);
    if (self)
        co_await m_networks.refreshNetworks(false);
    if (!self)
        co_return;
    m_snapshots.refreshSnapshots();
    m_isLoading = false;
}

QCoro::Task<> ContainerViewModel::initialLoad()
{
    QPointer<ContainerViewModel> self(this);
    const auto clock = m_services.clock;
    co_await clock->sleep(150ms);
    if (!self)
        co_return;
    if (m_install.promptInstallIfToolMissing())
        co_return;
    // Started at once: each begins its delay now and overlaps the others.
    auto status = afterDelay(self, clock, 200ms,
                             [](ContainerViewModel &m) { return m.m_service.checkServiceStatus(); });
    co_await m_containers.refreshContainers(false, false);
    if (!self)
        co_return;
    auto autoStart = afterDelay(self, clock, 350ms, [](ContainerViewModel &m) -> QCoro::Task<> {
        QPointer<ContainerViewModel> guard(&m);
        co_await m.m_containers.autoStartContainers();
        if (guard)
            co_await m.m_containers.refreshContainers(false, true);
    });
    auto images =
        afterDelay(self, clock, 300ms, [](ContainerViewModel &m) { return m.m_images.refreshImages(false); });
    auto volumes = afterDelay(self, clock, 450ms,
                              [](ContainerViewModel &m) { return m.m_volumes.refreshVolumes(false); });
    auto networks = afterDelay(self, clock, 600ms,
                               [](ContainerViewModel &m) { return m.m_networks.refreshNetworks(false); });
    // Settled when every staggered step has finished.
    co_await status;
    co_await autoStart;
    co_await images;
    co_await volumes;
    co_await networks;
}

} // namespace moorline
