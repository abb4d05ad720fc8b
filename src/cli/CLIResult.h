#pragma once

#include <QString>
#include <QtGlobal>

namespace moorline {

// The result of every tool run. A run never fails in the caller's sense: a child
// that cannot be started gives exit code -1 and the launch error as stderr.
struct CLIResult {
    qint32 exitCode = 0;
    QString stdout;
    QString stderr;

    friend bool operator==(const CLIResult &, const CLIResult &) = default;
};

} // namespace moorline
