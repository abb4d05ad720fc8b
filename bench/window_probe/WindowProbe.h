#pragma once

// What both window probes share. A probe is a program that main_window_bench spawns: it
// shows one window under the offscreen platform and prints "key value" lines on its
// standard output (times as CLOCK_MONOTONIC nanoseconds, so the parent can subtract
// the moment it spawned the probe).
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QPaintEvent>
#include <QTimerEvent>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace moorline::bench::probe {

inline long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

inline void printValue(const char *key, double value)
{
    std::printf("%s %.6f\n", key, value);
    std::fflush(stdout);
}

inline void printMoment(const char *key)
{
    std::printf("%s %lld\n", key, monotonicNanoseconds());
    std::fflush(stdout);
}

// User plus system time of every thread of the process.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A "Vm...:" line of /proc/self/status in kB; -1 when missing.
inline long statusKilobytes(const char *field)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

// Runs the event loop for `milliseconds` without a timer of its own on the main thread:
// another thread sleeps and then posts the quit, so a timer count stays exact.
inline void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    std::thread waker([&loop, milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    waker.join();
}

// A QApplication that notices the first paint of a main window and counts timer events.
class ProbeApplication : public QApplication {
  public:
    using QApplication::QApplication;

    // Called once, when the event that painted a QMainWindow for the first time has been
    // handled completely (the paint of every child and the backing store flush included).
    std::function<void()> onFirstPaint;

    void startCountingTimers()
    {
        m_timers.clear();
        m_timerEvents = 0;
        m_countingSince = monotonicNanoseconds();
        m_countTimers = true;
    }

    // Prints the count and one "timer" line per receiver, then stops counting.
    int stopCountingTimers(const char *prefix)
    {
        m_countTimers = false;
        std::printf("%s-timer-events %d\n", prefix, m_timerEvents);
        for (const auto &[what, tally] : m_timers)
            std::printf("%s-timer %d x %s, first at %.0f ms, last at %.0f ms\n", prefix, tally.count,
                        what.c_str(), tally.firstMs, tally.lastMs);
        std::fflush(stdout);
        return m_timerEvents;
    }

  protected:
    bool notify(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Paint && !m_paintSeen && qobject_cast<QMainWindow *>(receiver))
            m_paintSeen = true;
        if (type == QEvent::Timer && m_countTimers)
            tally(receiver, static_cast<QTimerEvent *>(event)->timerId());
        if (m_tracePaints)
            tracePaint(receiver, event);
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (m_paintSeen && !m_paintReported && m_depth == 0) {
            m_paintReported = true;
            printMoment("first-paint-ns");
            if (onFirstPaint)
                onFirstPaint();
        }
        return result;
    }

  private:
    // MOORLINE_BENCH_TRACE_PAINTS=1: every paint (widget, name, rectangle) and every layout
    // request, resize and move on stderr, to find what a change repaints.
    static void tracePaint(QObject *receiver, QEvent *event)
    {
        const char *name = receiver->metaObject()->className();
        const QByteArray objectName = receiver->objectName().toUtf8();
        switch (event->type()) {
        case QEvent::Paint: {
            const QRect r = static_cast<QPaintEvent *>(event)->rect();
            std::fprintf(stderr, "paint %s %s %dx%d+%d+%d\n", name, objectName.constData(), r.width(),
                         r.height(), r.x(), r.y());
            break;
        }
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Move:
            if (receiver->isWidgetType())
                std::fprintf(stderr, "%s %s %s\n",
                             event->type() == QEvent::LayoutRequest ? "layout-request"
                             : event->type() == QEvent::Resize      ? "resize"
                                                                    : "move",
                             name, objectName.constData());
            break;
        default:
            break;
        }
    }

    const bool m_tracePaints = qEnvironmentVariableIsSet("MOORLINE_BENCH_TRACE_PAINTS");
    struct Tally {
        int count = 0;
        double firstMs = 0;
        double lastMs = 0;
    };

    // Names the timer by its receiver, the receiver's parent and its interval.
    void tally(QObject *receiver, int timerId)
    {
        ++m_timerEvents;
        std::string what = receiver->metaObject()->className();
        if (!receiver->objectName().isEmpty())
            what += " \"" + receiver->objectName().toStdString() + '"';
        if (const QObject *parent = receiver->parent()) {
            what += std::string(" in ") + parent->metaObject()->className();
            if (!parent->objectName().isEmpty())
                what += " \"" + parent->objectName().toStdString() + '"';
        }
        if (auto *dispatcher = QAbstractEventDispatcher::instance()) {
            for (const auto &info : dispatcher->registeredTimers(receiver))
                if (info.timerId == timerId)
                    what += ", every " + std::to_string(info.interval) + " ms";
        }
        Tally &entry = m_timers[what];
        const double atMs = double(monotonicNanoseconds() - m_countingSince) / 1e6;
        if (entry.count++ == 0)
            entry.firstMs = atMs;
        entry.lastMs = atMs;
    }

    int m_depth = 0;
    bool m_paintSeen = false;
    bool m_paintReported = false;
    bool m_countTimers = false;
    int m_timerEvents = 0;
    long long m_countingSince = 0;
    std::map<std::string, Tally> m_timers;
};

// Runs events for `milliseconds`, then prints the process's CPU time meanwhile
// (<prefix>-cpu-ms) and the timer events delivered (<prefix>-timer-events, <prefix>-timer).
inline void measureWindow(ProbeApplication &app, const char *prefix, int milliseconds)
{
    const double cpuBefore = processCpuSeconds();
    app.startCountingTimers();
    runEventLoopFor(milliseconds);
    const double cpu = processCpuSeconds() - cpuBefore;
    app.stopCountingTimers(prefix);
    printValue((std::string(prefix) + "-cpu-ms").c_str(), cpu * 1e3);
    printValue((std::string(prefix) + "-ms").c_str(), milliseconds);
}

// Three windows of idling: "settle" (`settleMs`), "idle" (`idleMs`) and "steady" (`idleMs`
// more), then the peak and current memory.
inline void measureIdle(ProbeApplication &app, int settleMs, int idleMs)
{
    measureWindow(app, "settle", settleMs);
    measureWindow(app, "idle", idleMs);
    measureWindow(app, "steady", idleMs);
    printValue("vmhwm-kb", double(statusKilobytes("VmHWM")));
    printValue("vmrss-kb", double(statusKilobytes("VmRSS")));
}

// "--name value" from the arguments, or `fallback`.
inline int intArgument(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

inline std::string stringArgument(int argc, char **argv, const char *name, const char *fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

} // namespace moorline::bench::probe
