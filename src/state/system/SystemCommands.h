#pragma once

#include "cli/CLIResult.h"
#include "cli/ToolRunner.h"
#include "state/system/SystemStatus.h"

#include <qcorotask.h>

#include <memory>

namespace moorline {

// The `system start` and `system status` runs, the same wherever the app starts the service or
// asks about it (the window's service buttons, the installation, the tray menu, the launch).
// Each sends today's command line and falls back to an older tool's form on a usage error.

// Starts the service. Without a default kernel a plain `system start` asks on its terminal
// whether to install the recommended one and, having no terminal, fails once the service is up:
// `--enable-kernel-install` answers yes up front. A tool that does not know the option is
// started plainly.
QCoro::Task<CLIResult> runSystemStart(std::shared_ptr<ToolRunner> runner);

// A status run and what it says.
struct SystemStatusReading {
    CLIResult result;
    SystemStatus status;
};

// Asks for the status as JSON (`system status --format json`); a tool that does not know the
// option is asked plainly and its table is read. Records nothing.
QCoro::Task<SystemStatusReading> runSystemStatus(std::shared_ptr<ToolRunner> runner);

} // namespace moorline
