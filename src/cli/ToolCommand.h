#pragma once

#include "cli/CLIResult.h"
#include "cli/CommandText.h"
#include "cli/ToolRunner.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>

namespace moorline {

// The exit code of a tool that was given an option or argument it does not know.
inline constexpr qint32 usageErrorExitCode = 64;

// Runs the tool with the option appended to the arguments; when the tool answers with a usage
// error (an older tool that does not know the option), runs it again without the option.
QCoro::Task<CLIResult> runWithOptionIfKnown(std::shared_ptr<ToolRunner> runner, QStringList arguments,
                                            QStringList option);
// The other way round: runs the tool with the arguments as they are, and only when it answers
// with a usage error (an older tool that wants the option) runs it again with the option appended.
QCoro::Task<CLIResult> runWithOptionIfNeeded(std::shared_ptr<ToolRunner> runner, QStringList arguments,
                                             QStringList option);

} // namespace moorline
