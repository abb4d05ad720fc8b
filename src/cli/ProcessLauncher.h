#pragma once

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
    bool started = false;
    qint32 exitCode = -1; // 128 + signal for a child killed by a signal
    QByteArray standardOutput;
    QByteArray standardError;
    QString launchError; // the platform's description when the child could not be started
};

struct ProcessRequest {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    // Called on the calling thread for every non-empty chunk, in the order read.
    std::function<void(const QByteArray &)> onStandardOutput;
    std::function<void(const QByteArray &)> onStandardError;
};

// The one place that starts child processes. Both pipes are drained while the
// child runs; the outcome is delivered once the child has exited and both pipes
// reached end of file. Standard input is the null device; the working directory is inherited.
QCoro::Task<ProcessOutcome> launchProcess(ProcessRequest request);

// Decodes bytes as UTF-8; bytes that are not valid UTF-8 give none.
std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);

} // namespace moorline
