#pragma once

#include "ContainerView.h"

#include <QStringList>

namespace sim {

// One command being run by the shell: the container it runs in and where its output goes.
struct ShellCall {
    ContainerView &view;
    ProcessResult &result;

    void out(const QString &text) { result.out += text.toUtf8() + '\n'; }
    void err(const QString &text) { result.err += text.toUtf8() + '\n'; }
};

// A command the stand-in answers itself (id, whoami, stat, chown, test, echo, cat, env, ...):
// writes to the call's output and returns the exit status.
using ShellBuiltin = int (*)(ShellCall &call, const QStringList &args);

// chown [-R] user[:group] path...
int builtinChown(ShellCall &call, const QStringList &args);

// The builtin for a command name (without its folder), or null.
ShellBuiltin findBuiltin(const QString &name);

} // namespace sim
