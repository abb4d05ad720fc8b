#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace moorline {

// One container's figures from `stats --no-stream --format json`. Every figure but the id may
// be missing; CPU time, network and block bytes are cumulative, memory and processes current.
struct StatsSample {
    QString id;
    std::optional<quint64> cpuUsageUsec = std::nullopt;
    std::optional<quint64> memoryUsageBytes = std::nullopt;
    std::optional<quint64> memoryLimitBytes = std::nullopt;
    std::optional<quint64> networkRxBytes = std::nullopt;
    std::optional<quint64> networkTxBytes = std::nullopt;
    std::optional<quint64> blockReadBytes = std::nullopt;
    std::optional<quint64> blockWriteBytes = std::nullopt;
    std::optional<quint64> numProcesses = std::nullopt;

    friend bool operator==(const StatsSample &, const StatsSample &) = default;
};

// The elements of the stats output that name a container; none when the output is no JSON array.
std::optional<QList<StatsSample>> readStatsSamples(QByteArrayView json);

// A sample with the moment it was read.
struct TimedSample {
    StatsSample sample;
    QDateTime at;
};

// What the window shows for one container. The rates need two samples of one baseline; each
// is missing until then (and for a figure the tool did not give). Memory is the current
// sample's.
struct ContainerUsage {
    QString id;
    std::optional<double> cpuPercent = std::nullopt; // 100 = one core kept busy
    std::optional<quint64> memoryUsedBytes = std::nullopt;
    std::optional<quint64> memoryLimitBytes = std::nullopt;
    std::optional<double> networkRxBytesPerSecond = std::nullopt;
    std::optional<double> networkTxBytesPerSecond = std::nullopt;
    std::optional<double> blockReadBytesPerSecond = std::nullopt;
    std::optional<double> blockWriteBytesPerSecond = std::nullopt;

    friend bool operator==(const ContainerUsage &, const ContainerUsage &) = default;
};

// Whether the current sample starts a new baseline: there is no previous sample, no time
// between them, or a cumulative counter went backwards (the container restarted, or a counter
// wrapped).
bool startsNewBaseline(const std::optional<TimedSample> &previous, const TimedSample &current);
// The usage between two samples of one container: the rates since the previous one (none on a
// new baseline) and the current sample's memory.
ContainerUsage usageBetween(const std::optional<TimedSample> &previous, const TimedSample &current);

// One point of a container's recent history, for the charts.
struct UsagePoint {
    QDateTime at;
    std::optional<double> cpuPercent = std::nullopt;
    std::optional<quint64> memoryUsedBytes = std::nullopt;

    friend bool operator==(const UsagePoint &, const UsagePoint &) = default;
};

// The samples of every running container over time: the latest usage per container and the
// points of the last `historySeconds`. A container missing from a reading drops out. A reading
// that starts a new baseline (or gives no figures) leaves the rates it had and adds no point;
// its memory, when it gives one, is shown.
class UsageTracker {
  public:
    static constexpr int historySeconds = 120;

    void apply(const QList<StatsSample> &samples, const QDateTime &at);
    void clear();
    // Drops the figures, points and baselines of every container not in `running`; whether any
    // were dropped.
    bool retainOnly(const QSet<QString> &running);
    // The next reading starts new baselines (after a gap in the readings); figures stay.
    void forgetBaselines() { m_previous.clear(); }

    const QHash<QString, ContainerUsage> &usage() const { return m_usage; }
    const QHash<QString, QList<UsagePoint>> &history() const { return m_history; }

  private:
    QHash<QString, TimedSample> m_previous;
    QHash<QString, ContainerUsage> m_usage;
    QHash<QString, QList<UsagePoint>> m_history;
};

// "12.3 %" for the CPU column; "—" when unknown.
QString cpuPercentText(const std::optional<double> &percent);
// "23.0 MB / 1.0 GB" (the limit left out when unknown or unlimited); "—" when unknown.
QString memoryText(const ContainerUsage &usage);
// "1.5 KB/s"; "—" when unknown.
QString rateText(const std::optional<double> &bytesPerSecond);

} // namespace moorline
