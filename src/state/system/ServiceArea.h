#pragma once

#include "state/window/AreaContext.h"

#include <QObject>
#include <QProperty>

#include <qcorotask.h>

#include <chrono>

namespace moorline {

// The container system service: whether it runs, starting it (and waiting until it
// does) and stopping it.
class ServiceArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isServiceRunning READ isServiceRunning NOTIFY isServiceRunningChanged)

  public:
    // How often a wait for the service asks for its status.
    static constexpr std::chrono::milliseconds statusPollInterval{500};
    // How long a start waits for the service to come up before it gives up on that start.
    static constexpr int startWaitSeconds = 6;
    // Before the second start: gives a service that did not come up time to settle.
    static constexpr std::chrono::seconds startRetryPause{2};
    static constexpr int startAttempts = 2;

    explicit ServiceArea(AreaContext context, QObject *parent = nullptr);

    bool isServiceRunning() const { return m_isServiceRunning; }

    // Asks the tool and updates isServiceRunning; records nothing.
    QCoro::Task<> checkServiceStatus();
    // Polls the status every statusPollInterval for the given seconds (at least once).
    QCoro::Task<bool> waitForServiceRunning(int seconds);
    // Starts the service and waits for it, twice at most; true once it was seen running. Then
    // starts the containers the last confirmed stop asked to start again (see stopService).
    QCoro::Task<bool> startService();
    // Stops the service. `startAgain` (container keys) replaces the containers to start again
    // with the next start, whether this window's, the tray's or the launch's.
    QCoro::Task<> stopService(QStringList startAgain = {});

  Q_SIGNALS:
    void isServiceRunningChanged();
    // A start has seen the service running; a stop has finished. What the lists show may have
    // changed with it.
    void serviceStarted();
    void serviceStopped();

  private:
    // One recorded `start` a container, for the containers a stop asked to start again.
    QCoro::Task<> startContainersAgain();

    AreaContext m_context;
    Q_OBJECT_BINDABLE_PROPERTY(ServiceArea, bool, m_isServiceRunning, &ServiceArea::isServiceRunningChanged)
};

} // namespace moorline
