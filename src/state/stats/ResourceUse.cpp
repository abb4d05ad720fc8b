#include "state/stats/ResourceUse.h"

#include "records/ListRecords.h"
#include "json/JSONValue.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QString unknownText = u"\u2014"_s;

// A count the tool writes as an unsigned 64-bit number. Qt keeps integers up to 2^63 exactly;
// larger ones arrive as doubles and are held at the top of the range. Anything negative,
// fractional or not a number reads as missing.
std::optional<quint64> counter(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const qint64 exact = value.toInteger(-1);
    if (exact >= 0)
        return quint64(exact);
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 9.2e18 || number != std::floor(number))
        return std::nullopt;
    return number >= 18446744073709551615.0 ? std::numeric_limits<quint64>::max() : quint64(number);
}

StatsSample statsSample(const QJsonObject &object)
{
    StatsSample sample;
    sample.id = object.value(u"id"_s).toString();
    sample.cpuUsageUsec = counter(object, "cpuUsageUsec"_L1);
    sample.memoryUsageBytes = counter(object, "memoryUsageBytes"_L1);
    sample.memoryLimitBytes = counter(object, "memoryLimitBytes"_L1);
    sample.networkRxBytes = counter(object, "networkRxBytes"_L1);
    sample.networkTxBytes = counter(object, "networkTxBytes"_L1);
    sample.blockReadBytes = counter(object, "blockReadBytes"_L1);
    sample.blockWriteBytes = counter(object, "blockWriteBytes"_L1);
    sample.numProcesses = counter(object, "numProcesses"_L1);
    return sample;
}

using Counter = std::optional<quint64> StatsSample::*;
constexpr Counter cumulativeCounters[] = {&StatsSample::cpuUsageUsec, &StatsSample::networkRxBytes,
                                          &StatsSample::networkTxBytes, &StatsSample::blockReadBytes,
                                          &StatsSample::blockWriteBytes};

bool anyCounterWentBack(const StatsSample &before, const StatsSample &now)
{
    for (const Counter counter : cumulativeCounters) {
        if ((before.*counter) && (now.*counter) && *(now.*counter) < *(before.*counter))
            return true;
    }
    return false;
}

// The growth of a counter per second; none when either side lacks it.
std::optional<double> perSecond(const StatsSample &before, const StatsSample &now, Counter counter,
                                double seconds)
{
    if (!(before.*counter) || !(now.*counter))
        return std::nullopt;
    return double(*(now.*counter) - *(before.*counter)) / seconds;
}

} // namespace

std::optional<QList<StatsSample>> readStatsSamples(QByteArrayView json)
{
    const std::optional<QList<JSONObject>> objects = parseJSONObjectArray(json);
    if (!objects)
        return std::nullopt;
    QList<StatsSample> samples;
    samples.reserve(objects->size());
    for (const JSONObject &object : *objects) {
        StatsSample sample = statsSample(object);
        if (!sample.id.isEmpty())
            samples.append(std::move(sample));
    }
    return samples;
}

bool startsNewBaseline(const std::optional<TimedSample> &previous, const TimedSample &current)
{
    if (!previous || !previous->at.isValid() || !current.at.isValid())
        return true;
    return previous->at.msecsTo(current.at) <= 0 || anyCounterWentBack(previous->sample, current.sample);
}

ContainerUsage usageBetween(const std::optional<TimedSample> &previous, const TimedSample &current)
{
    ContainerUsage usage;
    usage.id = current.sample.id;
    const StatsSample &now = current.sample;
    // Memory is a current figure: it needs no baseline.
    usage.memoryUsedBytes = now.memoryUsageBytes;
    usage.memoryLimitBytes = now.memoryLimitBytes;
    if (startsNewBaseline(previous, current))
        return usage;
    const double seconds = double(previous->at.msecsTo(current.at)) / 1000.0;
    const StatsSample &before = previous->sample;
    // CPU time in microseconds over wall time: 100 % is one core busy the whole time.
    if (const auto cpu = perSecond(before, now, &StatsSample::cpuUsageUsec, seconds))
        usage.cpuPercent = *cpu / 1e6 * 100.0;
    usage.networkRxBytesPerSecond = perSecond(before, now, &StatsSample::networkRxBytes, seconds);
    usage.networkTxBytesPerSecond = perSecond(before, now, &StatsSample::networkTxBytes, seconds);
    usage.blockReadBytesPerSecond = perSecond(before, now, &StatsSample::blockReadBytes, seconds);
    usage.blockWriteBytesPerSecond = perSecond(before, now, &StatsSample::blockWriteBytes, seconds);
    return usage;
}

void UsageTracker::apply(const QList<StatsSample> &samples, const QDateTime &at)
{
    QHash<QString, TimedSample> previous;
    QHash<QString, ContainerUsage> usage;
    QHash<QString, QList<UsagePoint>> history;
    const QDateTime oldest = at.addSecs(-historySeconds);
    for (const StatsSample &sample : samples) {
        const TimedSample current{sample, at};
        const auto found = m_previous.constFind(sample.id);
        const std::optional<TimedSample> before =
            found == m_previous.constEnd() ? std::nullopt : std::optional<TimedSample>(*found);
        ContainerUsage now = usageBetween(before, current);
        QList<UsagePoint> points = m_history.value(sample.id);
        points.removeIf([&oldest](const UsagePoint &point) { return point.at < oldest; });
        if (!startsNewBaseline(before, current) && (now.cpuPercent || now.memoryUsedBytes)) {
            points.append({at, now.cpuPercent, now.memoryUsedBytes});
        } else if (const auto kept = m_usage.constFind(sample.id); kept != m_usage.constEnd()) {
            // The rates stay until the new baseline gives its own; memory is the sample's.
            const ContainerUsage fresh = now;
            now = *kept;
            if (fresh.memoryUsedBytes) {
                now.memoryUsedBytes = fresh.memoryUsedBytes;
                now.memoryLimitBytes = fresh.memoryLimitBytes;
            }
        }
        previous.insert(sample.id, current);
        usage.insert(sample.id, now);
        history.insert(sample.id, std::move(points));
    }
    m_previous = std::move(previous);
    m_usage = std::move(usage);
    m_history = std::move(history);
}

void UsageTracker::clear()
{
    m_previous.clear();
    m_usage.clear();
    m_history.clear();
}

bool UsageTracker::retainOnly(const QSet<QString> &running)
{
    const auto gone = [&running](auto it) { return !running.contains(it.key()); };
    const qsizetype before = m_usage.size() + m_history.size() + m_previous.size();
    m_usage.removeIf(gone);
    m_history.removeIf(gone);
    m_previous.removeIf(gone);
    return m_usage.size() + m_history.size() + m_previous.size() != before;
}

QString cpuPercentText(const std::optional<double> &percent)
{
    if (!percent || !std::isfinite(*percent))
        return unknownText;
    return QString::asprintf("%.1f %%", *percent);
}

QString memoryText(const ContainerUsage &usage)
{
    if (!usage.memoryUsedBytes)
        return unknownText;
    QString text = formatByteSize(double(*usage.memoryUsedBytes));
    // The tool reports no limit as the largest count it has.
    if (usage.memoryLimitBytes && *usage.memoryLimitBytes > 0 && *usage.memoryLimitBytes < (quint64(1) << 62))
        text += u" / "_s + formatByteSize(double(*usage.memoryLimitBytes));
    return text;
}

QString rateText(const std::optional<double> &bytesPerSecond)
{
    if (!bytesPerSecond || !std::isfinite(*bytesPerSecond))
        return unknownText;
    return formatByteSize(*bytesPerSecond) + u"/s"_s;
}

} // namespace moorline
