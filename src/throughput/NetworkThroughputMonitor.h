#pragma once

#include "state/window/Clock.h"
#include "throughput/InterfaceCounters.h"
#include "throughput/NetworkThroughputSample.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace moorline {

// Samples the byte counters of one host interface once a second and keeps the receive and
// transmit rates of the last 30 ticks. The interface is the user's choice or, on "Auto",
// the one carrying traffic (chosen again after five idle ticks). Lives on the main thread.
class NetworkThroughputMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::NetworkThroughputSample> samples READ samples NOTIFY samplesChanged)
    Q_PROPERTY(double currentRxMbps READ currentRxMbps NOTIFY currentRxMbpsChanged)
    Q_PROPERTY(double currentTxMbps READ currentTxMbps NOTIFY currentTxMbpsChanged)
    Q_PROPERTY(QStringList availableInterfaces READ availableInterfaces NOTIFY availableInterfacesChanged)
    Q_PROPERTY(QString selectedInterface READ selectedInterface NOTIFY selectedInterfaceChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(
        std::optional<moorline::InterfaceByteCounters> lastBytes READ lastBytes NOTIFY lastBytesChanged)
    Q_PROPERTY(std::optional<QDateTime> lastTimestamp READ lastTimestamp NOTIFY lastTimestampChanged)
    Q_PROPERTY(std::optional<QString> interfaceName READ interfaceName NOTIFY interfaceNameChanged)
    Q_PROPERTY(int zeroSamplesCount READ zeroSamplesCount NOTIFY zeroSamplesCountChanged)

  public:
    static constexpr int historyCapacity = 30;
    static constexpr std::chrono::milliseconds tickInterval{1000};
    // How long the automatic choice watches the candidates' counters.
    static constexpr std::chrono::milliseconds activityWindow{150};
    // Idle ticks in a row after which "Auto" looks for a busier interface.
    static constexpr int idleTicksBeforeNewChoice = 5;
    // A rate above this is a counter reset or wrap, not traffic.
    static constexpr double glitchThresholdMbps = 20000.0;
    // The selection that lets the monitor pick the interface itself.
    static QString autoSelection();

    // Over the host's interfaces, waiting in real time.
    explicit NetworkThroughputMonitor(QObject *parent = nullptr);
    NetworkThroughputMonitor(std::shared_ptr<InterfaceCounterSource> counters, std::shared_ptr<Clock> clock,
                             QObject *parent = nullptr);

    QList<NetworkThroughputSample> samples() const { return m_samples; }
    double currentRxMbps() const { return m_currentRxMbps; }
    double currentTxMbps() const { return m_currentTxMbps; }
    QStringList availableInterfaces() const { return m_availableInterfaces; }
    QString selectedInterface() const { return m_selectedInterface; }
    // Whether the one-second timer exists.
    bool isRunning() const { return m_isRunning; }
    const QTimer *timer() const { return m_timer; }
    // The counters and time of the previous tick (the baseline).
    std::optional<InterfaceByteCounters> lastBytes() const { return m_lastBytes; }
    std::optional<QDateTime> lastTimestamp() const { return m_lastTimestamp; }
    // The interface actually measured.
    std::optional<QString> interfaceName() const { return m_interfaceName; }
    // Accepted samples in a row with both rates exactly 0.
    int zeroSamplesCount() const { return m_zeroSamplesCount; }
    // The time by the monitor's clock, the one its samples carry.
    QDateTime now() const { return m_clock->now(); }

    // Reads the interfaces, picks the measured one, takes the baseline and starts the
    // timer; nothing when the timer exists or a start is under way. The history is kept.
    QCoro::Task<> start();
    // Stops and drops the timer (and abandons a start still choosing); all values stay.
    void stop();
    // One sampling tick; the timer runs it every second. A tick that arrives while the
    // previous one is still choosing an interface is skipped.
    QCoro::Task<> handleTimer();
    // Measures the named interface from now on, or picks one for "Auto". History, current
    // rates and the idle count stay.
    QCoro::Task<> selectInterface(QString name);
    // Re-reads availableInterfaces; a selection no longer offered falls back to "Auto".
    void refreshInterfaces();

  Q_SIGNALS:
    void samplesChanged();
    void currentRxMbpsChanged();
    void currentTxMbpsChanged();
    void availableInterfacesChanged();
    void selectedInterfaceChanged();
    void isRunningChanged();
    void lastBytesChanged();
    void lastTimestampChanged();
    void interfaceNameChanged();
    void zeroSamplesCountChanged();

  private:
    QCoro::Task<> tick();
    // Runs the automatic choice and applies it; false when the monitor is gone or a newer
    // choice began meanwhile (the caller then stops).
    QCoro::Task<bool> chooseAgain();
    // Counts an idle or busy tick; true when "Auto" should now look for a busier interface.
    bool idleChoiceDue(bool idle);
    std::optional<QStringList> listInterfaces() const;
    std::optional<InterfaceByteCounters> byteCounters(const std::optional<QString> &name) const;
    // lastBytes = the measured interface's counters (or none), lastTimestamp = now.
    void takeBaseline();
    void appendSample(double rxMbps, double txMbps);
    // Starts an interface choice; a choice is applied only while it is still the newest.
    quint64 beginChoice() { return ++m_choiceGeneration; }
    bool isNewestChoice(quint64 choice) const { return choice == m_choiceGeneration; }

    std::shared_ptr<InterfaceCounterSource> m_counters;
    std::shared_ptr<Clock> m_clock;
    QPointer<QTimer> m_timer;
    bool m_startPending = false;
    quint64 m_startToken = 0;
    quint64 m_choiceGeneration = 0;
    bool m_tickInFlight = false;

    Q_OBJECT_BINDABLE_PROPERTY(NetworkThroughputMonitor, QList<NetworkThroughputSample>, m_samples,
                               &NetworkThroughputMonitor::samplesChanged)
    Q_OBJECT_BINDABLE_PROPERTY(NetworkThroughputMonitor, double, m_currentRxMbps,
                               &NetworkThroughputMonitor::currentRxMbpsChanged)
    Q_OBJECT_BINDABLE_PROPERTY(NetworkThroughputMonitor, double, m_currentTxMbps,
                               &NetworkThroughputMonitor::currentTxMbpsChanged)
    Q_OBJECT_BINDABLE_PROPERTY(NetworkThroughputMonitor, QStringList, m_availableInterfaces,
                               &NetworkThroughputMonitor::availableInterfacesChanged)
    Q_OBJECT_BINDABLE_PROPERTY(NetworkThroughputMonitor, QString, m_selectedInterface,
                               &NetworkThroughputMonitor::selectedInterfaceChanged)
    Q_OBJECT_BINDABLE_PROPERTY(NetworkThroughputMonitor, bool, m_isRunning,
                               &NetworkThroughputMonitor::isRunningChanged)
    Q_OBJECT_BINDABLE_PROPERTY(NetworkThroughputMonitor, std::optional<InterfaceByteCounters>, m_lastBytes,
                               &NetworkThroughputMonitor::lastBytesChanged)
    Q_OBJECT_BINDABLE_PROPERTY(NetworkThroughputMonitor, std::optional<QDateTime>, m_lastTimestamp,
                               &NetworkThroughputMonitor::lastTimestampChanged)
    Q_OBJECT_BINDABLE_PROPERTY(NetworkThroughputMonitor, std::optional<QString>, m_interfaceName,
                               &NetworkThroughputMonitor::interfaceNameChanged)
    Q_OBJECT_BINDABLE_PROPERTY(NetworkThroughputMonitor, int, m_zeroSamplesCount,
                               &NetworkThroughputMonitor::zeroSamplesCountChanged)
};

} // namespace moorline
