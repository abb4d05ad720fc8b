// A logs window's feed against the stand-in tool: opening a container whose log holds
// 100 MB, and following a container that prints 10,000 lines a second. Both report the
// main thread's longest busy stretch (a stall of the window) and what the feed keeps.
// The text view's own painting is not part of it (no widgets here).
#include "support/MainThreadBusyMeter.h"
#include "support/SimEnvironment.h"
#include "support/TempHome.h"

#include "cli/ContainerCLI.h"
#include "state/containers/ContainerLogFeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <qcorotask.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace moorline;
using namespace Qt::StringLiterals;

// A stand-in state with the demo containers under a temporary home.
struct DemoState {
    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    DemoState()
    {
        if (!sim.isReady()) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.failure()));
            std::exit(2);
        }
        sim.setVariable("CONTAINER_SIM_FOLLOW_POLL_MS", u"10"_s);
    }
    QString logPath() const { return sim.appRoot() + u"/containers/web/stdio.log"_s; }
};

QByteArray logLine(qint64 number)
{
    return QByteArray("2026/08/07 09:12:48 [notice] 1#1: request ") + QByteArray::number(number) +
           " GET /index.html HTTP/1.1 200 612 \"-\" \"curl/8.5.0\"\n";
}

// Runs the event loop (which waits in poll between events, as the app's does) until done()
// or the deadline; done() is looked at every 5 ms.
template <typename Done> bool spinUntil(Done done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() > timeoutMs)
            loop.quit();
    });
    if (done())
        return true;
    check.start();
    loop.exec();
    return done();
}

void BM_OpenA100MBLog(benchmark::State &state)
{
    DemoState demo;
    {
        QFile file(demo.logPath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray block;
        qint64 number = 0;
        while (file.size() < 100LL * 1024 * 1024) {
            block.clear();
            for (int i = 0; i < 10000; ++i)
                block += logLine(number++);
            file.write(block);
        }
    }
    auto clock = std::make_shared<SystemClock>();
    bench::MainThreadBusyMeter meter;
    double longest = 0;
    double longestCpu = 0;
    double openMs = 0;
    qsizetype keptLines = 0;
    for (auto _ : state) {
        ContainerLogFeed feed(demo.runner, clock, nullptr, u"web"_s);
        QElapsedTimer timer;
        meter.start();
        timer.start();
        feed.start();
        const bool shown = spinUntil(
            [&] { return feed.phase() == ContainerLogFeed::Phase::Following && feed.lines().size() >= 1000; },
            60000);
        openMs = double(timer.nsecsElapsed()) / 1e6;
        feed.stop();
        const auto report = meter.stop();
        longest = std::max(longest, report.longestBusySeconds);
        longestCpu = std::max(longestCpu, report.longestBusyCpuSeconds);
        keptLines = feed.lines().size();
        if (!shown) {
            state.SkipWithError("the tail did not arrive");
            break;
        }
        spinUntil([] { return false; }, 50); // the follow's child ends
    }
    state.counters["open_ms"] = openMs;
    state.counters["longest_busy_ms"] = longest * 1e3;
    state.counters["longest_busy_cpu_ms"] = longestCpu * 1e3;
    state.counters["kept_lines"] = double(keptLines);
}

void BM_Follow10000LinesPerSecond(benchmark::State &state)
{
    DemoState demo;
    auto clock = std::make_shared<SystemClock>();
    constexpr int seconds = 3;
    constexpr int linesPerSecond = 10000;
    bench::MainThreadBusyMeter meter;
    double longest = 0;
    double longestCpu = 0;
    qint64 delivered = 0;
    for (auto _ : state) {
        QFile(demo.logPath()).resize(0);
        ContainerLogFeed feed(demo.runner, clock, nullptr, u"web"_s);
        qint64 received = 0;
        QObject::connect(&feed, &ContainerLogFeed::linesAdded, &feed,
                         [&](const QStringList &lines) { received += lines.size(); });
        feed.start();
        spinUntil([&] { return feed.phase() == ContainerLogFeed::Phase::Following; }, 10000);
        spinUntil([] { return false; }, 200); // the follow's child is up
        // A writer appends 100 lines every 10 ms, like a busy server.
        std::atomic<bool> writing{true};
        std::thread writer([&] {
            QFile file(demo.logPath());
            file.open(QIODevice::WriteOnly | QIODevice::Append);
            qint64 number = 0;
            for (int tick = 0; tick < seconds * 100; ++tick) {
                QByteArray block;
                for (int i = 0; i < linesPerSecond / 100; ++i)
                    block += logLine(number++);
                file.write(block);
                file.flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            writing = false;
        });
        meter.start();
        spinUntil([&] { return !writing && received >= qint64(seconds) * linesPerSecond; },
                  seconds * 1000 + 10000);
        const auto report = meter.stop();
        writer.join();
        feed.stop();
        longest = std::max(longest, report.longestBusySeconds);
        longestCpu = std::max(longestCpu, report.longestBusyCpuSeconds);
        delivered = received;
        spinUntil([] { return false; }, 50);
        if (received != qint64(seconds) * linesPerSecond) {
            state.SkipWithError("not every followed line arrived");
            break;
        }
    }
    state.counters["lines_delivered"] = double(delivered);
    state.counters["longest_busy_ms"] = longest * 1e3;
    state.counters["longest_busy_cpu_ms"] = longestCpu * 1e3;
}

BENCHMARK(BM_OpenA100MBLog)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Follow10000LinesPerSecond)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
