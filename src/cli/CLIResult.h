#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace moorline {

// How a run came to its end.
enum class RunEnding {
    Exited,    // the child exited (or could not be started: exit code -1)
    Cancelled, // the caller cancelled it; the child was terminated
    TimedOut,  // it passed its time limit; the child was terminated
};

// The result of every tool run. A run never fails in the caller's sense: a child
// that cannot be started gives exit code -1 and the launch error as stderr; a
// cancelled or timed-out run gives a non-zero exit code and says so on stderr.
struct CLIResult {
    qint32 exitCode = 0;
    QString stdout;
    QString stderr;
    RunEnding ending = RunEnding::Exited;
    // Standard output as the child wrote it, when the run asked for bytes (then
    // `stdout` is left empty: the caller decodes what it needs, once).
    QByteArray stdoutBytes;

    friend bool operator==(const CLIResult &, const CLIResult &) = default;
};

} // namespace moorline
