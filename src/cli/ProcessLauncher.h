#pragma once

#include "cli/CLIResult.h"
#include "cli/RunOptions.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace moorline {

// What a child process left behind: its status and the bytes of both streams.
struct ProcessOutcome {
    // False when the child could not be started (launchError says why), or when the run
    // was cancelled before it started (ending is Cancelled): exit code -1 either way.
    bool started = false;
    qint32 exitCode = -1; // 128 + signal for a child killed by a signal
    int signal = 0;       // the signal that ended the child, if one did
    QByteArray standardOutput;
    QByteArray standardError;
    QString launchError; // the platform's description when the child could not be started
    RunEnding ending = RunEnding::Exited;
};

struct ProcessRequest {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    // Called on the calling thread for every non-empty chunk, in the order read.
    std::function<void(const QByteArray &)> onStandardOutput;
    std::function<void(const QByteArray &)> onStandardError;
    // Cancellation, time limit, grace period and standard input (the output form is the
    // caller's business).
    RunOptions options;
};

// The one place that starts child processes. Both pipes are drained while the
// child runs; the outcome is delivered once the child has exited and both pipes
// reached end of file. Standard input is the null device unless the options give bytes for it;
// the working directory is inherited.
// A run that is cancelled or passes its time limit is asked to terminate, then killed
// after the grace period unless its process group has emptied by then; its outcome says how
// it ended and never reads as success (exit code 128 + the signal that ended it, or the
// child's own non-zero code).
//
// Children are started, watched and read on a thread of their own (see ProcessThread.h),
// so output of any size never keeps the calling thread busy; the chunks and the outcome
// come back to the calling thread through its event loop. Each child leads a process
// group of its own: terminating and killing it reaches whatever it started too. A run
// cancelled before it starts starts no child at all.
QCoro::Task<ProcessOutcome> launchProcess(ProcessRequest request);

// What the launcher has done so far in this process, as tests see it: the kill signals it
// sent (to a run's process group, or to its child alone), and the runs it still watches
// (until the child has exited and, once asked to stop, until nothing is left in its process
// group or the grace period is over). Safe on any thread.
struct LauncherTally {
    int killSignalsSent = 0;
    int runsWatched = 0;
};
LauncherTally launcherTally();

// Decodes bytes as UTF-8; bytes that are not valid UTF-8 give none. Safe on any thread.
std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);

} // namespace moorline
