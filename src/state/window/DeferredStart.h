#pragma once

#include <functional>

class QThreadPool;

namespace moorline {

// Starts `job` on `pool`. Called on the window's thread, the start waits a moment (100 ms, the
// jobs of that moment started together, in the order given), so that the window's thread has
// finished the work that handed the job over: a thread woken from the window's thread starts on
// that thread's core, and on a machine whose cores share no cache it stays there even while the
// other core idles, taking the core from the window's thread until the next scheduler tick.
// Called on any other thread, the job starts at once. A window's thread that hands over more
// jobs without returning to its event loop starts them at once past `jobsWaitingAtMost`: what
// they hold (rows to free, settings to write) must not pile up.
void startAfterAMoment(QThreadPool &pool, std::function<void()> job);
inline constexpr int jobsWaitingAtMost = 32;

// Starts every job still waiting now (before waiting for a pool's jobs to finish). Only on the
// window's thread; elsewhere nothing waits.
void startWaitingJobs();

} // namespace moorline
