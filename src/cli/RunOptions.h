#pragma once

#include <QObject>

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moorline {

// Lets whoever started a run stop it. Lives on the main thread; cancelling twice is harmless.
class RunCancellation : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelRequested();
    }
    bool isCancelled() const { return m_cancelled; }

  Q_SIGNALS:
    void cancelRequested();

  private:
    bool m_cancelled = false;
};

// How one run may end early, and what form its output takes.
struct RunOptions {
    // None: the run cannot be cancelled. A cancellation already requested stops the run at once.
    std::shared_ptr<RunCancellation> cancellation;
    // None: the run may take as long as it needs.
    std::optional<std::chrono::milliseconds> timeLimit;
    // Between asking the child to terminate and killing it.
    std::chrono::milliseconds gracePeriod{3000};
    // How the child is asked to stop (SIGINT for a tool that ends its work cleanly on it).
    int stopSignal = 15; // SIGTERM
    // The result carries standard output as bytes (CLIResult::stdoutBytes) instead of text.
    bool keepStandardOutputBytes = false;
    // A run that goes on until its owner ends it (a followed log): not shown as an operation
    // in progress, and output handed to the callbacks below is not kept in the result too.
    bool followed = false;
    // Bytes the child reads on its standard input, which is closed after them (a password
    // handed to `registry login --password-stdin`). None: the child reads the null device.
    std::optional<QByteArray> standardInput;
    // Called on the calling thread with every non-empty chunk of output as it arrives.
    std::function<void(const QByteArray &)> onStandardOutput;
    std::function<void(const QByteArray &)> onStandardError;
};

} // namespace moorline
