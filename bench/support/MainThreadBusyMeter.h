#pragma once

#include <vector>

namespace moorline::bench {

// How long the main thread is busy, as opposed to waiting for events.
//
// Qt's GLib event dispatcher waits in the poll function of GLib's default main
// context. The meter replaces that function with a timed wrapper, so every wait of
// the main thread's event loop is measured exactly: busy = wall time - time waiting.
// A poll with a zero timeout is not a wait and counts as busy. On a loaded machine
// a busy stretch also holds time the thread was runnable but not running; the
// stretch's CPU time (CLOCK_THREAD_CPUTIME_ID) is the part the code itself needs.
class MainThreadBusyMeter {
  public:
    struct Stretch {
        double startSeconds; // since start()
        double seconds;
        double cpuSeconds; // the main thread's CPU time in the stretch: seconds without preemption
    };
    struct Report {
        double wallSeconds = 0;
        double waitingSeconds = 0;
        double busySeconds = 0;
        double longestBusySeconds = 0;
        double longestBusyCpuSeconds = 0; // CPU time of the stretch with the most CPU time
        double threadCpuSeconds = 0;      // CPU time of the main thread; a cross-check of busySeconds
        int waits = 0;
        std::vector<Stretch> busyStretches;

        // The busy stretch that contains the moment (seconds since start()); none gives an empty one.
        Stretch stretchAround(double secondsSinceStart) const;
    };

    // Hooks the main thread's event loop; call once on the main thread after the
    // QCoreApplication exists. Exits the program when the dispatcher is not GLib's.
    static void install();

    // Seconds since the current measurement started (for marking moments).
    static double now();

    void start();
    Report stop();
};

} // namespace moorline::bench
