#include "support/MainThreadBusyMeter.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <dlfcn.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace moorline::bench {

namespace {

using Clock = std::chrono::steady_clock;

// GLib's GPollFD has the layout of struct pollfd on Unix; declared here so no GLib headers are needed.
using GPollFunc = int (*)(pollfd *fds, unsigned int count, int timeout);
using DefaultContextFunction = void *(*)();
using SetPollFunction = void (*)(void *context, GPollFunc function);

struct MeterState {
    bool active = false;
    Clock::time_point started;
    Clock::time_point busySince;
    double busySinceCpu = 0;
    double waiting = 0;
    int waits = 0;
    std::vector<MainThreadBusyMeter::Stretch> stretches;
    double cpuStarted = 0;
};

MeterState state;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int timedPoll(pollfd *fds, unsigned int count, int timeout)
{
    if (!state.active || timeout == 0)
        return ::poll(fds, count, timeout);
    const Clock::time_point before = Clock::now();
    const double cpuBefore = threadCpuSeconds();
    state.stretches.push_back({secondsBetween(state.started, state.busySince),
                               secondsBetween(state.busySince, before), cpuBefore - state.busySinceCpu});
    const int result = ::poll(fds, count, timeout);
    state.busySinceCpu = threadCpuSeconds();
    const Clock::time_point after = Clock::now();
    state.waiting += secondsBetween(before, after);
    ++state.waits;
    state.busySince = after;
    return result;
}

} // namespace

MainThreadBusyMeter::Stretch MainThreadBusyMeter::Report::stretchAround(double secondsSinceStart) const
{
    for (const Stretch &stretch : busyStretches) {
        if (secondsSinceStart >= stretch.startSeconds &&
            secondsSinceStart <= stretch.startSeconds + stretch.seconds)
            return stretch;
    }
    return {0, 0, 0};
}

void MainThreadBusyMeter::install()
{
    // QCoreApplication's dispatcher is QEventDispatcherGlib; a QGuiApplication's is the
    // platform's subclass of it (QPAEventDispatcherGlib), which waits the same way.
    const QAbstractEventDispatcher *instance = QAbstractEventDispatcher::instance();
    const char *dispatcher = instance->metaObject()->className();
    auto defaultContext =
        reinterpret_cast<DefaultContextFunction>(dlsym(RTLD_DEFAULT, "g_main_context_default"));
    auto setPoll = reinterpret_cast<SetPollFunction>(dlsym(RTLD_DEFAULT, "g_main_context_set_poll_func"));
    if (!instance->inherits("QEventDispatcherGlib") || !defaultContext || !setPoll) {
        std::fprintf(stderr,
                     "The busy meter needs Qt's GLib event dispatcher (found %s); unset QT_NO_GLIB.\n",
                     dispatcher);
        std::exit(2);
    }
    setPoll(defaultContext(), &timedPoll);
}

double MainThreadBusyMeter::now()
{
    return secondsBetween(state.started, Clock::now());
}

void MainThreadBusyMeter::start()
{
    state = MeterState{};
    state.stretches.reserve(4096);
    state.started = Clock::now();
    state.busySince = state.started;
    state.cpuStarted = threadCpuSeconds();
    state.busySinceCpu = state.cpuStarted;
    state.active = true;
}

MainThreadBusyMeter::Report MainThreadBusyMeter::stop()
{
    const Clock::time_point stopped = Clock::now();
    const double cpuNow = threadCpuSeconds();
    state.active = false;
    state.stretches.push_back({secondsBetween(state.started, state.busySince),
                               secondsBetween(state.busySince, stopped), cpuNow - state.busySinceCpu});

    Report report;
    report.wallSeconds = secondsBetween(state.started, stopped);
    report.waitingSeconds = state.waiting;
    report.busySeconds = report.wallSeconds - report.waitingSeconds;
    report.waits = state.waits;
    report.threadCpuSeconds = cpuNow - state.cpuStarted;
    for (const Stretch &stretch : state.stretches) {
        report.longestBusySeconds = std::max(report.longestBusySeconds, stretch.seconds);
        report.longestBusyCpuSeconds = std::max(report.longestBusyCpuSeconds, stretch.cpuSeconds);
    }
    report.busyStretches = std::move(state.stretches);
    return report;
}

} // namespace moorline::bench
