#include "throughput/NetworkThroughputMonitor.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// Interface names in order of first appearance, loopback entries left out.
QStringList interfaceNames(const QList<InterfaceAddressEntry> &entries)
{
    QStringList names;
    for (const InterfaceAddressEntry &entry : entries) {
        if (!entry.isLoopback && !names.contains(entry.name))
            names.append(entry.name);
    }
    return names;
}

// The counters of the first link-layer entry of that name that has them.
std::optional<InterfaceByteCounters> countersOf(const QList<InterfaceAddressEntry> &entries,
                                                const QString &name)
{
    for (const InterfaceAddressEntry &entry : entries) {
        if (entry.name == name && entry.counters)
            return entry.counters;
    }
    return std::nullopt;
}

// Bytes moved between two readings of the host's 32-bit counters. The difference is taken
// modulo 2^32, so a counter that wrapped between the readings counts what it carried; the
// sum of both directions stays below 2^33.
quint64 activityBetween(const InterfaceByteCounters &first, const InterfaceByteCounters &second)
{
    const quint32 rx = quint32(second.rx) - quint32(first.rx);
    const quint32 tx = quint32(second.tx) - quint32(first.tx);
    return quint64(rx) + quint64(tx);
}

// Receive and transmit rates in Mb/s.
struct Rates {
    double rxMbps = 0;
    double txMbps = 0;
};

// The rates between the baseline and the current counters; none when no time has passed.
// Unsigned 64-bit differences: a counter that went down gives a value near 2^64, which the
// glitch rule turns away.
std::optional<Rates> ratesBetween(const InterfaceByteCounters &last, const QDateTime &lastTime,
                                  const InterfaceByteCounters &current, const QDateTime &now)
{
    const double seconds = double(lastTime.msecsTo(now)) / 1000.0;
    if (!(seconds > 0))
        return std::nullopt;
    const quint64 rxBytes = current.rx - last.rx;
    const quint64 txBytes = current.tx - last.tx;
    return Rates{double(rxBytes) * 8.0 / seconds / 1'000'000.0,
                 double(txBytes) * 8.0 / seconds / 1'000'000.0};
}

// The automatic choice: among the interfaces that have counters, the one that moved the
// most bytes while the clock waited the activity window (the first on a tie, the first
// candidate when none moved any); the first name when no interface has counters.
QCoro::Task<std::optional<QString>> chooseInterface(std::shared_ptr<InterfaceCounterSource> counters,
                                                    std::shared_ptr<Clock> clock)
{
    const std::optional<QList<InterfaceAddressEntry>> before = counters->readEntries();
    if (!before)
        co_return std::nullopt;
    const QStringList names = interfaceNames(*before);
    if (names.isEmpty())
        co_return std::nullopt;

    struct Candidate {
        QString name;
        InterfaceByteCounters first;
    };
    QList<Candidate> candidates;
    for (const QString &name : names) {
        if (const std::optional<InterfaceByteCounters> reading = countersOf(*before, name))
            candidates.append(Candidate{name, *reading});
    }
    if (candidates.isEmpty()) {
        const QString firstName = names.first();
        co_return firstName;
    }

    co_await clock->sleep(NetworkThroughputMonitor::activityWindow);

    const std::optional<QList<InterfaceAddressEntry>> after = counters->readEntries();
    QString chosen = candidates.first().name;
    quint64 largest = 0;
    if (after) {
        for (const Candidate &candidate : candidates) {
            const std::optional<InterfaceByteCounters> second = countersOf(*after, candidate.name);
            if (!second)
                continue;
            const quint64 activity = activityBetween(candidate.first, *second);
            if (activity > largest) {
                largest = activity;
                chosen = candidate.name;
            }
        }
    }
    co_return chosen;
}

} // namespace

QString NetworkThroughputMonitor::autoSelection()
{
    return u"Auto"_s;
}

NetworkThroughputMonitor::NetworkThroughputMonitor(QObject *parent)
    : NetworkThroughputMonitor(std::make_shared<SystemInterfaceCounters>(), std::make_shared<SystemClock>(),
                               parent)
{
}

NetworkThroughputMonitor::NetworkThroughputMonitor(std::shared_ptr<InterfaceCounterSource> counters,
                                                   std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_counters(std::move(counters)), m_clock(std::move(clock))
{
    m_selectedInterface = autoSelection();
}

std::optional<QStringList> NetworkThroughputMonitor::listInterfaces() const
{
    const std::optional<QList<InterfaceAddressEntry>> entries = m_counters->readEntries();
    if (!entries)
        return std::nullopt;
    return interfaceNames(*entries);
}

std::optional<InterfaceByteCounters>
NetworkThroughputMonitor::byteCounters(const std::optional<QString> &name) const
{
    if (!name)
        return std::nullopt;
    const std::optional<QList<InterfaceAddressEntry>> entries = m_counters->readEntries();
    if (!entries)
        return std::nullopt;
    return countersOf(*entries, *name);
}

void NetworkThroughputMonitor::takeBaseline()
{
    m_lastBytes = byteCounters(m_interfaceName.value());
    m_lastTimestamp = m_clock->now();
}

void NetworkThroughputMonitor::appendSample(double rxMbps, double txMbps)
{
    QList<NetworkThroughputSample> samples = m_samples.value();
    samples.append(NetworkThroughputSample{QUuid::createUuid(), m_clock->now(), rxMbps, txMbps});
    if (samples.size() > historyCapacity)
        samples.remove(0, samples.size() - historyCapacity);
    m_samples = samples;
}

void NetworkThroughputMonitor::refreshInterfaces()
{
    m_availableInterfaces = listInterfaces().value_or(QStringList());
    const QString selected = m_selectedInterface.value();
    if (selected != autoSelection() && !m_availableInterfaces.value().contains(selected))
        m_selectedInterface = autoSelection();
    if (m_selectedInterface.value() != autoSelection())
        m_interfaceName = m_selectedInterface.value();
}

QCoro::Task<> NetworkThroughputMonitor::start()
{
    if (m_timer || m_startPending)
        co_return;
    QPointer<NetworkThroughputMonitor> self(this);
    const auto counters = m_counters;
    const auto clock = m_clock;

    refreshInterfaces();
    const quint64 startToken = ++m_startToken;
    const quint64 choice = beginChoice();
    if (m_selectedInterface.value() == autoSelection()) {
        m_startPending = true;
        const std::optional<QString> picked = co_await chooseInterface(counters, clock);
        // Destroyed, or stopped (and perhaps started again) while choosing.
        if (!self || m_startToken != startToken)
            co_return;
        m_startPending = false;
        if (isNewestChoice(choice)) {
            m_interfaceName = picked;
            takeBaseline();
        }
    } else {
        m_interfaceName = m_selectedInterface.value();
        takeBaseline();
    }

    auto *timer = new QTimer(this);
    timer->setInterval(tickInterval);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this] { handleTimer(); });
    timer->start();
    m_timer = timer;
    m_isRunning = true;
}

void NetworkThroughputMonitor::stop()
{
    ++m_startToken;
    m_startPending = false;
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    m_isRunning = false;
}

QCoro::Task<> NetworkThroughputMonitor::selectInterface(QString name)
{
    QPointer<NetworkThroughputMonitor> self(this);
    const auto counters = m_counters;
    const auto clock = m_clock;

    m_selectedInterface = name;
    const quint64 choice = beginChoice();
    if (name == autoSelection()) {
        const std::optional<QString> picked = co_await chooseInterface(counters, clock);
        if (!self || !isNewestChoice(choice))
            co_return;
        m_interfaceName = picked;
    } else {
        m_interfaceName = name;
    }
    takeBaseline();
}

QCoro::Task<> NetworkThroughputMonitor::handleTimer()
{
    if (m_tickInFlight)
        co_return;
    QPointer<NetworkThroughputMonitor> self(this);
    m_tickInFlight = true;
    co_await tick();
    if (self)
        m_tickInFlight = false;
}

QCoro::Task<bool> NetworkThroughputMonitor::chooseAgain()
{
    QPointer<NetworkThroughputMonitor> self(this);
    const auto counters = m_counters;
    const auto clock = m_clock;
    const quint64 choice = beginChoice();
    const std::optional<QString> picked = co_await chooseInterface(counters, clock);
    if (!self || !isNewestChoice(choice))
        co_return false;
    m_interfaceName = picked;
    co_return true;
}

bool NetworkThroughputMonitor::idleChoiceDue(bool idle)
{
    if (!idle) {
        m_zeroSamplesCount = 0;
        return false;
    }
    m_zeroSamplesCount = m_zeroSamplesCount.value() + 1;
    if (m_zeroSamplesCount.value() < idleTicksBeforeNewChoice)
        return false;
    m_zeroSamplesCount = 0;
    return m_selectedInterface.value() == autoSelection();
}

QCoro::Task<> NetworkThroughputMonitor::tick()
{
    if (m_selectedInterface.value() == autoSelection() && !m_interfaceName.value()) {
        const bool chosen = co_await chooseAgain();
        if (!chosen)
            co_return;
    }

    // Without a baseline the tick only tries to take one.
    if (!m_lastBytes.value() || !m_lastTimestamp.value()) {
        takeBaseline();
        co_return;
    }

    // The measured interface is gone or unreadable: one zero sample, then the automatic
    // choice takes over (the user's selection stays as it is).
    const std::optional<InterfaceByteCounters> current = byteCounters(m_interfaceName.value());
    if (!current) {
        const bool chosen = co_await chooseAgain();
        if (!chosen)
            co_return;
        takeBaseline();
        appendSample(0, 0);
        co_return;
    }

    const QDateTime now = m_clock->now();
    const std::optional<Rates> rates =
        ratesBetween(*m_lastBytes.value(), *m_lastTimestamp.value(), *current, now);
    if (!rates)
        co_return;

    // A counter reset or wrap: a zero sample and a new baseline, the current rates stay.
    if (rates->rxMbps > glitchThresholdMbps || rates->txMbps > glitchThresholdMbps) {
        m_lastBytes = current;
        m_lastTimestamp = now;
        appendSample(0, 0);
        co_return;
    }

    m_currentRxMbps = rates->rxMbps;
    m_currentTxMbps = rates->txMbps;
    appendSample(rates->rxMbps, rates->txMbps);
    // Idle rule: after five idle ticks in a row "Auto" looks for a busier interface.
    if (idleChoiceDue(rates->rxMbps == 0 && rates->txMbps == 0)) {
        const bool chosen = co_await chooseAgain();
        if (chosen)
            takeBaseline();
        co_return;
    }
    m_lastBytes = current;
    m_lastTimestamp = now;
}

} // namespace moorline
