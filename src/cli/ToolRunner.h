#pragma once

#include "cli/CLIResult.h"
#include "cli/RunOptions.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace moorline {

// Runs the `container` tool and other executables; every part of the app that runs a
// tool is handed one. A run records nothing; callers decide what a result means.
class ToolRunner {
  public:
    virtual ~ToolRunner() = default;

    // The tool's executable, when one is installed where it is looked for.
    virtual std::optional<QString> containerExecutableURL() const = 0;

    // Runs the tool with args (never including the tool's own name) and waits for it. The
    // options' chunk callbacks, when set, see the output while it arrives.
    virtual QCoro::Task<CLIResult> run(QStringList args, RunOptions options = {}) = 0;

    // Runs any executable with the given arguments; the environment is the base of
    // the child's environment (this process's own when none).
    virtual QCoro::Task<CLIResult>
    runExecutable(QString program, QStringList arguments,
                  std::optional<QProcessEnvironment> environment = std::nullopt, RunOptions options = {}) = 0;
};

} // namespace moorline
