#pragma once

#include <QtGlobal>

#include <functional>
#include <utility>

namespace moorline {

// Runs `release` (dropping the last hold on lists, rows and records the window let go of) on
// a thread of idle priority, one job after another. Freeing a thousand records takes
// milliseconds; at normal priority, waking that thread in the middle of a refresh would let
// it take the core from the window's own thread on a busy machine. What the window's thread
// lets go of is handed over a moment later (see startAfterAMoment).
void releaseOnIdleThread(std::function<void()> release);

// Below this many elements together, lists are freed where they are let go.
inline constexpr qsizetype releaseInBackgroundFrom = 64;

// Lets go of `lists` on that thread, unless they are small.
template <typename... Lists> void releaseInBackground(Lists &&...lists)
{
    if ((... + lists.size()) < releaseInBackgroundFrom)
        return;
    releaseOnIdleThread([... held = std::move(lists)]() mutable { ((held = {}), ...); });
}

} // namespace moorline
