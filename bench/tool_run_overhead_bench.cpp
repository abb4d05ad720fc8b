// What a tool run costs beyond starting and reaping the child: ContainerCLI::run of
// /bin/true against a bare posix_spawn + waitpid of the same executable. The other
// benchmarks split the difference: QProcess alone, and the per-run preparation.
#include "support/BenchRatios.h"

#include "cli/ContainerCLI.h"

#include <QElapsedTimer>
#include <QProcess>

#include <qcorotask.h>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

using namespace moorline;

const QString tinyExecutable = QStringLiteral("/bin/true");

void BM_ContainerCLIRun(benchmark::State &state)
{
    ContainerCLI cli(QStringList{tinyExecutable});
    for (auto _ : state) {
        const CLIResult result = QCoro::waitFor(cli.run({}));
        if (result.exitCode != 0) {
            state.SkipWithError("the tool run failed");
            break;
        }
    }
}

void BM_PosixSpawnWait(benchmark::State &state)
{
    const QByteArray program = tinyExecutable.toLocal8Bit();
    char *const argv[] = {const_cast<char *>(program.constData()), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("posix_spawn of the tiny executable failed");
            break;
        }
    }
}

// Both in one loop, alternating, each timed on its own: the ratio stays fair when
// the machine's load drifts during the run.
void BM_RunAndSpawnAlternating(benchmark::State &state)
{
    ContainerCLI cli(QStringList{tinyExecutable});
    const QByteArray program = tinyExecutable.toLocal8Bit();
    char *const argv[] = {const_cast<char *>(program.constData()), nullptr};
    double runSeconds = 0;
    double spawnSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        pid_t pid = 0;
        int status = 0;
        const bool spawned = posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) == 0 &&
                             waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const qint64 spawnNs = timer.nsecsElapsed();
        const CLIResult result = QCoro::waitFor(cli.run({}));
        const qint64 bothNs = timer.nsecsElapsed();
        if (!spawned || result.exitCode != 0) {
            state.SkipWithError("a run of the tiny executable failed");
            break;
        }
        spawnSeconds += static_cast<double>(spawnNs) / 1e9;
        runSeconds += static_cast<double>(bothNs - spawnNs) / 1e9;
    }
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["spawn_us"] = benchmark::Counter(spawnSeconds * 1e6, average);
    state.counters["run_us"] = benchmark::Counter(runSeconds * 1e6, average);
    state.counters["run_over_spawn"] = spawnSeconds > 0 ? runSeconds / spawnSeconds : 0;
}

// QProcess on its own, started and awaited synchronously: the cost of Qt's process
// machinery without the coroutine and the tool lookup.
void BM_QProcessStartWaitForFinished(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess process;
        process.setProgram(tinyExecutable);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("QProcess run failed");
            break;
        }
    }
}

// The work run() does on the main thread before it starts a child: locating the
// tool and building the child's environment.
void BM_ToolInvocationAndEnvironment(benchmark::State &state)
{
    const ContainerCLI cli(QStringList{tinyExecutable});
    for (auto _ : state) {
        auto invocation = cli.toolInvocation({});
        auto environment = ContainerCLI::toolEnvironment();
        benchmark::DoNotOptimize(invocation);
        benchmark::DoNotOptimize(environment);
    }
}

BENCHMARK(BM_PosixSpawnWait)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContainerCLIRun)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunAndSpawnAlternating)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QProcessStartWaitForFinished)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToolInvocationAndEnvironment)->Unit(benchmark::kMicrosecond);

const bool ratios = bench::registerRatio({"ContainerCLI::run / posix_spawn+waitpid", "BM_ContainerCLIRun",
                                          "BM_PosixSpawnWait", 1.3}) &&
                    bench::registerRatio({"QProcess alone / posix_spawn+waitpid",
                                          "BM_QProcessStartWaitForFinished", "BM_PosixSpawnWait", 1.3});

} // namespace
