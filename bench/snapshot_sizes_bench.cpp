// refreshSnapshots over 10,000 files in a few snapshot folders: the listing blocks
// the main thread, the size measurement must not. Measures how long the call blocks,
// how long until snapshotSizesApplied, and the main thread's longest busy stretch meanwhile.
#include "support/MainThreadBusyMeter.h"
#include "support/SimEnvironment.h"
#include "support/TempHome.h"

#include "records/SnapshotItem.h"
#include "state/snapshots/SnapshotsArea.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

using namespace moorline;

constexpr int snapshotCount = 5;
constexpr int foldersPerSnapshot = 4;
constexpr int filesPerFolder = 500; // 5 x 4 x 500 = 10,000 files
constexpr int fileBytes = 1024;

// CONTAINER_APP_ROOT in a temporary HOME, its snapshots folder filled with files.
struct SnapshotTree {
    test::TempHome home;
    test::SimEnvironment sim{home};

    SnapshotTree()
    {
        const QString appRoot = sim.appRoot();
        const QByteArray content(fileBytes, 'x');
        for (int s = 0; s < snapshotCount; ++s) {
            for (int f = 0; f < foldersPerSnapshot; ++f) {
                const QString folder =
                    appRoot + QStringLiteral("/snapshots/snapshot-%1/layer-%2").arg(s).arg(f);
                QDir().mkpath(folder);
                for (int i = 0; i < filesPerFolder; ++i) {
                    QFile file(folder + QStringLiteral("/file-%1").arg(i));
                    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
                        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                        std::exit(2);
                    }
                }
            }
        }
    }
};

void BM_RefreshSnapshots10000Files(benchmark::State &state)
{
    SnapshotTree tree;
    SnapshotsArea model;
    bench::MainThreadBusyMeter meter;
    double blocked = 0;
    double untilApplied = 0;
    double longestMeanwhile = 0;
    double longestMeanwhileCpu = 0;
    double busy = 0;
    for (auto _ : state) {
        bool applied = false;
        QEventLoop loop;
        const auto connection = QObject::connect(&model, &SnapshotsArea::snapshotSizesApplied, &loop, [&] {
            applied = true;
            loop.quit();
        });
        meter.start();
        QElapsedTimer timer;
        timer.start();
        model.refreshSnapshots();
        const qint64 callNs = timer.nsecsElapsed();
        if (!applied)
            loop.exec();
        const qint64 appliedNs = timer.nsecsElapsed();
        const auto report = meter.stop();
        QObject::disconnect(connection);

        blocked += static_cast<double>(callNs) / 1e9;
        untilApplied += static_cast<double>(appliedNs) / 1e9;
        busy += report.busySeconds;
        // The first stretch holds the refreshSnapshots() call itself.
        for (size_t i = 1; i < report.busyStretches.size(); ++i) {
            longestMeanwhile = std::max(longestMeanwhile, report.busyStretches[i].seconds);
            longestMeanwhileCpu = std::max(longestMeanwhileCpu, report.busyStretches[i].cpuSeconds);
        }

        const QList<SnapshotItem> rows = model.snapshots();
        if (rows.size() != snapshotCount || rows.first().size == SnapshotItem::placeholderSize) {
            state.SkipWithError("the snapshot sizes were not applied");
            break;
        }
    }
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["call_blocks_ms"] = benchmark::Counter(blocked * 1e3, average);
    state.counters["until_applied_ms"] = benchmark::Counter(untilApplied * 1e3, average);
    state.counters["main_busy_ms"] = benchmark::Counter(busy * 1e3, average);
    state.counters["longest_busy_meanwhile_ms"] = longestMeanwhile * 1e3;
    state.counters["longest_busy_meanwhile_cpu_ms"] = longestMeanwhileCpu * 1e3;
}

BENCHMARK(BM_RefreshSnapshots10000Files)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
