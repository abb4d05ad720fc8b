#pragma once

#include "cli/CLIResult.h"
#include "cli/ToolRunner.h"
#include "records/ListRecords.h"
#include "state/system/SystemStatus.h"

#include <qcorotask.h>

#include <QStringList>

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

// The containers running now, as the tool lists them, by key; none when the list cannot be read
// (the system is down, say). Records nothing.
QCoro::Task<QList<ContainerListItem>> readRunningContainers(std::shared_ptr<ToolRunner> runner);

class Settings;

// The containers a confirmed stop asked to start again with the next start, by key in order,
// and forgotten: one start takes them, so two starts never both start them.
QStringList takeContainersToStartAgain(Settings &settings);

} // namespace moorline
