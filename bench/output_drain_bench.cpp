// Draining a child's large output: `head -c 64MiB /dev/zero` read through
// ContainerCLI::run against the same child writing to /dev/null, and against a bare
// read() loop on a pipe (the floor for moving the bytes through a pipe at all). The
// runs also report how long the main thread was busy meanwhile, and its longest stretch.
#include "support/BenchRatios.h"
#include "support/MainThreadBusyMeter.h"

#include "cli/ContainerCLI.h"
#include "cli/ProcessLauncher.h"

#include <qcorotask.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char **environ;

namespace {

using namespace moorline;

constexpr qint64 outputBytes = 64LL * 1024 * 1024;
const char *const head = "/usr/bin/head";
const char *const byteCount = "67108864";

// Starts head with its stdout on `stdoutFd` (opened by the caller) or on /dev/null.
pid_t spawnHead(int stdoutFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char *const argv[] = {const_cast<char *>(head), const_cast<char *>("-c"), const_cast<char *>(byteCount),
                          const_cast<char *>("/dev/zero"), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, head, &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool reapedCleanly(pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ChildWritesToDevNull(benchmark::State &state)
{
    for (auto _ : state) {
        if (!reapedCleanly(spawnHead(-1))) {
            state.SkipWithError("head failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * outputBytes);
}

void BM_BarePipeDrain(benchmark::State &state)
{
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        const pid_t pid = spawnHead(fds[1]);
        close(fds[1]);
        qint64 total = 0;
        for (ssize_t n; (n = read(fds[0], buffer.data(), buffer.size())) != 0;) {
            if (n > 0)
                total += n;
            else if (errno != EINTR)
                break;
        }
        close(fds[0]);
        if (!reapedCleanly(pid) || total != outputBytes) {
            state.SkipWithError("head through a pipe failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * outputBytes);
}

const QStringList headArguments{QStringLiteral("-c"), QString::fromLatin1(byteCount),
                                QStringLiteral("/dev/zero")};

// Runs `run` once per iteration and reports the main thread's busy time around it; the
// result is released after the measurement, as before (its owner frees it later).
template <typename Run> void measureDrain(benchmark::State &state, Run run, bool asBytes)
{
    bench::MainThreadBusyMeter meter;
    double busy = 0;
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        meter.start();
        const CLIResult result = run();
        const auto report = meter.stop();
        const qint64 delivered =
            result.exitCode == 0 ? (asBytes ? result.stdoutBytes.size() : result.stdout.size()) : -1;
        busy += report.busySeconds;
        longest = std::max(longest, report.longestBusySeconds);
        longestCpu = std::max(longestCpu, report.longestBusyCpuSeconds);
        if (delivered != outputBytes) {
            state.SkipWithError("the run did not deliver all output");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * outputBytes);
    state.counters["main_busy_ms"] = benchmark::Counter(busy * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["longest_busy_ms"] = longest * 1e3;
    state.counters["longest_busy_cpu_ms"] = longestCpu * 1e3;
}

// The whole path: the child's output read, then decoded into the result's text.
void BM_ContainerCLIRunDrains(benchmark::State &state)
{
    ContainerCLI cli(QStringList{QString::fromLatin1(head)});
    measureDrain(
        state, [&cli] { return QCoro::waitFor(cli.run(headArguments)); }, false);
}

// The same, with the output kept as bytes: reading alone, without decoding.
void BM_ContainerCLIRunDrainsBytes(benchmark::State &state)
{
    ContainerCLI cli(QStringList{QString::fromLatin1(head)});
    RunOptions bytes;
    bytes.keepStandardOutputBytes = true;
    measureDrain(
        state, [&cli, &bytes] { return QCoro::waitFor(cli.run(headArguments, bytes)); }, true);
}

// Where run()'s time goes: the strict UTF-8 decoding of the whole output into the
// result's QString, done on a worker after the child has exited.
void BM_DecodeUtf8Strict64MiB(benchmark::State &state)
{
    const QByteArray output(outputBytes, '\0');
    for (auto _ : state) {
        auto text = decodeUtf8Strict(output);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * outputBytes);
}

// A property of the machine that weighs on every figure above: the cost of touching
// freshly allocated memory for the first time (a page fault per 4 KiB page).
void BM_FirstTouchOfFreshMemory64MiB(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray fresh(outputBytes, Qt::Uninitialized);
        std::memset(fresh.data(), 1, static_cast<size_t>(fresh.size()));
        benchmark::DoNotOptimize(fresh.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * outputBytes);
    state.counters["us_per_page"] =
        benchmark::Counter(static_cast<double>(outputBytes / 4096),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ChildWritesToDevNull)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePipeDrain)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerCLIRunDrains)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerCLIRunDrainsBytes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUtf8Strict64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstTouchOfFreshMemory64MiB)->Unit(benchmark::kMillisecond);

const bool ratios = bench::registerRatio({"run() draining 64 MiB / child to /dev/null",
                                          "BM_ContainerCLIRunDrains", "BM_ChildWritesToDevNull", 0}) &&
                    bench::registerRatio({"run() draining 64 MiB / bare pipe read loop",
                                          "BM_ContainerCLIRunDrains", "BM_BarePipeDrain", 0}) &&
                    bench::registerRatio({"run() draining 64 MiB as bytes / bare pipe read loop",
                                          "BM_ContainerCLIRunDrainsBytes", "BM_BarePipeDrain", 0}) &&
                    bench::registerRatio({"bare pipe read loop / child to /dev/null", "BM_BarePipeDrain",
                                          "BM_ChildWritesToDevNull", 0});

} // namespace
