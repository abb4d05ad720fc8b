#pragma once

#include "ContainerView.h"

#include <QStringList>

namespace sim {

// Runs a command line (argv) the way a container process would: sh/bash with a script file or
// -c text (if/then/else/fi, ;, &&, || and |, redirections to /dev/null), and the commands in
// ShellBuiltins; anything else is a missing executable (exit 127), reported as `exec` does when
// argv names it directly and as sh does inside a script.
ProcessResult runInContainer(ContainerView &view, const QStringList &argv);

} // namespace sim
