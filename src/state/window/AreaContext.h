#pragma once

#include "cli/ToolRunner.h"
#include "state/window/Clock.h"

#include <QPointer>

#include <memory>

namespace moorline {

class CommandConsole;
class PlatformActions;
class Settings;

// What every area of the window state is built with. The view model owns the console
// and the settings and outlives its areas; coroutines still hold the runner and the
// clock by shared pointer, since they may outlive the view model.
struct AreaContext {
    std::shared_ptr<ToolRunner> runner;
    std::shared_ptr<Clock> clock;
    CommandConsole *console = nullptr;
    Settings *settings = nullptr;
    // The desktop's file viewer, terminal and clipboard; none without a desktop.
    std::shared_ptr<PlatformActions> platform;
};

} // namespace moorline
