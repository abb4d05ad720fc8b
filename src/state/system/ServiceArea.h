#pragma once

#include "state/window/AreaContext.h"

#include <QObject>
#include <QProperty>

#include <qcorotask.h>

namespace moorline {

// The container system service: whether it runs, starting it (and waiting until it
// does) and stopping it.
class ServiceArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isServiceRunning READ isServiceRunning NOTIFY isServiceRunningChanged)

  public:
    explicit ServiceArea(AreaContext context, QObject *parent = nullptr);

    bool isServiceRunning() const { return m_isServiceRunning; }

    // Asks the tool and updates isServiceRunning; records nothing.
    QCoro::Task<> checkServiceStatus();
    // Polls the status twice a second for the given seconds (at least once).
    QCoro::Task<bool> waitForServiceRunning(int seconds);
    // Starts the service and waits for it, twice at most; true once it was seen running.
    QCoro::Task<bool> startService();
    QCoro::Task<> stopService();

    // Whether the tool's status output says the service runs.
    static bool statusTextShowsRunning(const QString &stdoutText, const QString &stderrText);

  Q_SIGNALS:
    void isServiceRunningChanged();

  private:
    AreaContext m_context;
    Q_OBJECT_BINDABLE_PROPERTY(ServiceArea, bool, m_isServiceRunning, &ServiceArea::isServiceRunningChanged)
};

} // namespace moorline
