// The readers of `stats` and `system df` output, the rate arithmetic between two samples and the
// tracker that keeps the latest usage and two minutes of history.
#include "state/stats/DiskUsage.h"
#include "state/stats/ResourceUse.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

const QDateTime start(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

StatsSample sample(quint64 cpuUsec, quint64 rx, quint64 memory = 100 << 20)
{
    return StatsSample{u"web"_s, cpuUsec, memory, 1ull << 30, rx, rx / 2, 4096, 8192, 3};
}

// The same container a moment later, with other memory in use.
StatsSample later(quint64 cpuUsec, quint64 rx)
{
    return sample(cpuUsec, rx, 120 << 20);
}

// One row of the rate table: two samples some time apart and what follows from them.
struct RateCase {
    std::string name;
    std::optional<StatsSample> before;
    StatsSample after;
    qint64 elapsedMs;
    std::optional<double> cpuPercent;
    std::optional<double> rxPerSecond;
};

TEST(ResourceUse, RatesBetweenTwoSamples)
{
    const quint64 top = std::numeric_limits<quint64>::max();
    StatsSample withoutCpu = sample(0, 4000);
    withoutCpu.cpuUsageUsec.reset();
    StatsSample nowWithoutCpu = later(0, 5000);
    nowWithoutCpu.cpuUsageUsec.reset();
    StatsSample nearTop = sample(top - 10, 1000);
    QList<RateCase> cases{
        {"one core busy for two seconds", sample(1'000'000, 1000), later(3'000'000, 5000), 2000, 100.0,
         2000.0},
        {"one core busy for a second and a half", sample(0, 0), later(1'500'000, 0), 1500, 100.0, 0.0},
        {"half a core over half a second", sample(0, 0), later(250'000, 0), 500, 50.0, 0.0},
        {"a quarter core", sample(0, 0), later(250'000, 0), 1000, 25.0, 0.0},
        {"two cores", sample(0, 0), later(4'000'000, 0), 2000, 200.0, 0.0},
        {"one sample only", std::nullopt, later(3'000'000, 5000), 1000, std::nullopt, std::nullopt},
        {"a 64-bit counter that wrapped", nearTop, later(5, 1000), 1000, std::nullopt, std::nullopt},
        {"counters near the top of the range", sample(top - 2'000'000, 1000), later(top, 1000), 1000, 200.0,
         0.0},
        {"no time between the samples", sample(0, 0), later(500, 10), 0, std::nullopt, std::nullopt},
        {"CPU time missing before", withoutCpu, later(2'000'000, 5000), 1000, std::nullopt, 1000.0},
        {"CPU time missing now", sample(0, 4000), nowWithoutCpu, 1000, std::nullopt, 1000.0},
    };
    // Any cumulative counter that goes back (a restart) starts a new baseline: no rates at all.
    using Counter = std::optional<quint64> StatsSample::*;
    const std::pair<const char *, Counter> cumulative[] = {
        {"CPU time", &StatsSample::cpuUsageUsec},         {"received bytes", &StatsSample::networkRxBytes},
        {"sent bytes", &StatsSample::networkTxBytes},     {"bytes read", &StatsSample::blockReadBytes},
        {"bytes written", &StatsSample::blockWriteBytes},
    };
    for (const auto &[what, counter] : cumulative) {
        const StatsSample before = sample(1'000'000, 10'000);
        StatsSample after = later(2'000'000, 20'000);
        after.blockReadBytes = 8192;
        after.blockWriteBytes = 16384;
        after.*counter = *(before.*counter) - 1;
        cases.append({std::string("restart: ") + what + " went back", before, after, 1000, std::nullopt,
                      std::nullopt});
    }
    for (const RateCase &c : cases) {
        const std::optional<TimedSample> before =
            c.before ? std::optional<TimedSample>(TimedSample{*c.before, start}) : std::nullopt;
        const ContainerUsage usage = usageBetween(before, {c.after, start.addMSecs(c.elapsedMs)});
        EXPECT_EQ(usage.id, u"web"_s) << c.name;
        EXPECT_EQ(usage.cpuPercent.has_value(), c.cpuPercent.has_value()) << c.name;
        if (usage.cpuPercent && c.cpuPercent) {
            EXPECT_NEAR(*usage.cpuPercent, *c.cpuPercent, 1e-9) << c.name;
        }
        EXPECT_EQ(usage.networkRxBytesPerSecond, c.rxPerSecond) << c.name;
        if (!c.rxPerSecond) {
            EXPECT_EQ(usage.networkTxBytesPerSecond, std::nullopt) << c.name;
        }
        // Memory is the current sample's, with or without a CPU figure or a baseline.
        EXPECT_EQ(usage.memoryUsedBytes, c.after.memoryUsageBytes) << c.name;
    }
}

TEST(ResourceUse, ReadsStatsLenientlyAndRefusesWhatIsNoList)
{
    const auto fixture = [](const QString &name) {
        QFile file(test::fixturePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto samples = readStatsSamples(fixture(u"container-sim/stats.json"_s));
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 1);
    EXPECT_EQ(samples->first(),
              (StatsSample{u"web"_s, 1834567, 23592960, 1073741824, 120394, 8812, 10485760, 4096, 3}));

    // Missing and mistyped fields read as missing; elements without an id are left out; the
    // largest 64-bit count survives.
    const auto odd = readStatsSamples(R"([{"id":"a","cpuUsageUsec":"12","memoryUsageBytes":-5,
        "networkRxBytes":1.5,"memoryLimitBytes":18446744073709551615},{"cpuUsageUsec":3},7,{"id":"b"}])");
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->size(), 2);
    EXPECT_EQ(odd->at(0), (StatsSample{u"a"_s, {}, {}, std::numeric_limits<quint64>::max()}));
    EXPECT_EQ(odd->at(1), StatsSample{u"b"_s});
    for (const char *bad : {"", "{}", "[{\"id\":\"a\"", "null", "[1,2", "garbage"})
        EXPECT_FALSE(readStatsSamples(bad)) << bad;
    EXPECT_EQ(readStatsSamples("[]"), QList<StatsSample>());
}

TEST(ResourceUse, TrackerDropsGoneContainersAndKeepsTwoMinutes)
{
    UsageTracker tracker;
    StatsSample db = sample(0, 0);
    db.id = u"db"_s;
    tracker.apply({sample(0, 0), db}, start);
    EXPECT_EQ(tracker.usage().value(u"web"_s).cpuPercent, std::nullopt);
    for (int second = 1; second <= 200; ++second)
        tracker.apply({sample(quint64(second) * 500'000, 0)}, start.addSecs(second));
    EXPECT_FALSE(tracker.usage().contains(u"db"_s));
    EXPECT_FALSE(tracker.history().contains(u"db"_s));
    EXPECT_NEAR(*tracker.usage().value(u"web"_s).cpuPercent, 50.0, 1e-9);
    const QList<UsagePoint> points = tracker.history().value(u"web"_s);
    ASSERT_FALSE(points.isEmpty());
    EXPECT_EQ(points.last().at, start.addSecs(200));
    EXPECT_GE(points.first().at, start.addSecs(200 - UsageTracker::historySeconds));
    EXPECT_LE(points.size(), UsageTracker::historySeconds + 1);

    // A restart (the counters start again) keeps the last rates for a reading, adds no point
    // and shows the reading's memory; then rates follow from the new baseline.
    tracker.apply({later(1000, 0)}, start.addSecs(201));
    EXPECT_NEAR(*tracker.usage().value(u"web"_s).cpuPercent, 50.0, 1e-9);
    EXPECT_EQ(tracker.usage().value(u"web"_s).memoryUsedBytes, 120 << 20);
    EXPECT_EQ(tracker.history().value(u"web"_s).last().at, start.addSecs(200));
    tracker.apply({sample(1000 + 250'000, 0)}, start.addSecs(202));
    EXPECT_NEAR(*tracker.usage().value(u"web"_s).cpuPercent, 25.0, 1e-9);
    EXPECT_EQ(tracker.usage().value(u"web"_s).memoryUsedBytes, 100 << 20);
}

TEST(ResourceUse, DisplayTexts)
{
    EXPECT_EQ(cpuPercentText(std::nullopt), u"\u2014"_s);
    EXPECT_EQ(cpuPercentText(12.345), u"12.3 %"_s);
    ContainerUsage usage;
    EXPECT_EQ(memoryText(usage), u"\u2014"_s);
    usage.memoryUsedBytes = 23592960;
    usage.memoryLimitBytes = 1073741824;
    EXPECT_EQ(memoryText(usage), u"22.5 MB / 1.0 GB"_s);
    usage.memoryLimitBytes = std::numeric_limits<quint64>::max();
    EXPECT_EQ(memoryText(usage), u"22.5 MB"_s);
    EXPECT_EQ(rateText(1536.0), u"1.5 KB/s"_s);
}

TEST(DiskUsageReader, KindsInOrderWithMissingFiguresAndNoneForBadOutput)
{
    const auto kinds = readDiskUsage(R"({"volumes":{"active":1,"total":2,"sizeInBytes":100,"reclaimable":40},
        "images":{"active":2,"total":3,"sizeInBytes":268435456,"reclaimable":44040192},
        "buildCache":{"total":1,"sizeInBytes":"lots"},"containers":7})");
    ASSERT_TRUE(kinds);
    QStringList titles;
    for (const DiskUsageKind &kind : *kinds)
        titles.append(kind.title());
    EXPECT_EQ(titles, (QStringList{u"Images"_s, u"Volumes"_s, u"Build Cache"_s}));
    EXPECT_EQ(kinds->at(0), (DiskUsageKind{u"images"_s, 3, 2, 268435456, 44040192}));
    EXPECT_EQ(kinds->at(2), (DiskUsageKind{u"buildCache"_s, 1, {}, {}, {}}));
    for (const char *bad : {"", "[]", "{\"images\":{", "nonsense", "42"})
        EXPECT_FALSE(readDiskUsage(bad)) << bad;

    // Kinds the app does not know follow the known ones in the order the tool wrote them.
    const auto more = readDiskUsage(R"({"snapshots":{"total":2,"note":{"x":"a\"b"}},"containers":{"total":1},
        "sn\"ap":{"total":6},"caches" :{"total":3},"images":{"total":4},"z\u0061":{"total":5}})");
    ASSERT_TRUE(more);
    QStringList keys;
    for (const DiskUsageKind &kind : *more)
        keys.append(kind.title());
    EXPECT_EQ(keys,
              (QStringList{u"Images"_s, u"Containers"_s, u"snapshots"_s, u"sn\"ap"_s, u"caches"_s, u"za"_s}));
}

} // namespace
