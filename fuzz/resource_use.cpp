// What `stats --no-stream --format json` and `system df --format json` print: two stats
// readings (the input cut at a NUL byte) and the rates between them, and the disk usage.
#include "FuzzSupport.h"
#include "state/stats/DiskUsage.h"
#include "state/stats/ResourceUse.h"

#include <QSet>

#include <cmath>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

void checkRate(const std::optional<double> &rate)
{
    FUZZ_CHECK(!rate || (std::isfinite(*rate) && *rate >= 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzz::parts(data, size);
    const QDateTime start(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    UsageTracker tracker;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto samples = readStatsSamples(parts[i]);
        if (!samples)
            continue;
        tracker.apply(*samples, start.addSecs(i));
        for (const StatsSample &sample : *samples)
            FUZZ_CHECK(!sample.id.isEmpty());
    }
    for (const ContainerUsage &usage : tracker.usage()) {
        checkRate(usage.cpuPercent);
        checkRate(usage.networkRxBytesPerSecond);
        checkRate(usage.networkTxBytesPerSecond);
        checkRate(usage.blockReadBytesPerSecond);
        checkRate(usage.blockWriteBytesPerSecond);
        FUZZ_CHECK(!cpuPercentText(usage.cpuPercent).isEmpty() && !memoryText(usage).isEmpty());
    }
    for (const QList<UsagePoint> &points : tracker.history())
        FUZZ_CHECK(points.size() <= UsageTracker::historySeconds + 1);

    if (const auto kinds = readDiskUsage(fuzz::bytes(data, size))) {
        QSet<QString> keys;
        for (const DiskUsageKind &kind : *kinds) {
            FUZZ_CHECK(!keys.contains(kind.key));
            keys.insert(kind.key);
            FUZZ_CHECK(!kind.total || *kind.total >= 0);
        }
    }
    return 0;
}
