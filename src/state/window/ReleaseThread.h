#pragma once

#include <functional>

namespace moorline {

// Runs `release` (dropping the last hold on lists, rows and records the window let go of) on
// a thread of idle priority, one job after another. Freeing a thousand records takes
// milliseconds; at normal priority, waking that thread in the middle of a refresh would let
// it take the core from the window's own thread on a busy machine.
void releaseOnIdleThread(std::function<void()> release);

} // namespace moorline
