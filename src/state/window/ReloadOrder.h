#pragma once

#include <QtGlobal>

namespace moorline {

// Whether a list reload is recorded in the console and the command log (the user asked to
// see it) or only replaces the list.
enum class ReloadRecording { Silent, Shown };

// The reloads of one list, counted on the main thread: the last one started and the last one
// whose rows replaced the list. Runs may end in any order. The area that owns the list owns
// its counter beside it and hands both to each reload.
struct ReloadOrder {
    quint64 started = 0;
    quint64 applied = 0;
};

} // namespace moorline
