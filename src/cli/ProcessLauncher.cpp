#include "cli/ProcessLauncher.h"

#include <QProcess>
#include <QStringDecoder>

#include <coroutine>
#include <memory>

namespace moorline {

namespace {

// Suspends until the sender next emits the signal; the signal's arguments are not
// needed. The coroutine resumes from the event loop, never inside the emission, so it
// may delete the sender once it resumes. (Awaiting QProcess's private signals through a forwarding lambda
// binds a reference to their null private tag, which the undefined-behaviour sanitizer rejects.)
template <typename Signal> struct NextEmission {
    QProcess *sender;
    Signal signal;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        QObject::connect(
            sender, signal, sender, [awaiting] { awaiting.resume(); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept {}
};

template <typename Signal> NextEmission<Signal> nextEmission(QProcess *sender, Signal signal)
{
    return NextEmission<Signal>{sender, signal};
}

} // namespace

QCoro::Task<ProcessOutcome> launchProcess(ProcessRequest request)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(request.program);
    process->setArguments(request.arguments);
    process->setProcessEnvironment(request.environment);
    // A tool that asks a question must never wait on a terminal the app was started from:
    // it reads end of file, as it does under a desktop session.
    process->setStandardInputFile(QProcess::nullDevice());

    ProcessOutcome outcome;
    QProcess *proc = process.get();
    // QProcess drains both pipes into its own buffers while the child runs. A stream is
    // read chunk by chunk only when the caller wants its chunks; otherwise it is taken
    // in one piece at the end, without copying every chunk.
    const auto forwardChunks = [&outcome, &request, proc](QProcess::ProcessChannel channel) {
        const bool isOutput = channel == QProcess::StandardOutput;
        const QByteArray chunk = isOutput ? proc->readAllStandardOutput() : proc->readAllStandardError();
        if (chunk.isEmpty())
            return;
        (isOutput ? outcome.standardOutput : outcome.standardError).append(chunk);
        (isOutput ? request.onStandardOutput : request.onStandardError)(chunk);
    };
    if (request.onStandardOutput)
        QObject::connect(proc, &QProcess::readyReadStandardOutput, proc,
                         [forwardChunks] { forwardChunks(QProcess::StandardOutput); });
    if (request.onStandardError)
        QObject::connect(proc, &QProcess::readyReadStandardError, proc,
                         [forwardChunks] { forwardChunks(QProcess::StandardError); });

    process->start();
    // A failed start is reported asynchronously; awaiting the state change (rather
    // than waitForStarted) returns within milliseconds for a missing program.
    while (proc->state() == QProcess::Starting)
        co_await nextEmission(proc, &QProcess::stateChanged);

    if (proc->state() == QProcess::NotRunning && proc->error() == QProcess::FailedToStart) {
        outcome.started = false;
        outcome.exitCode = -1;
        outcome.standardOutput.clear();
        outcome.standardError.clear();
        outcome.launchError = proc->errorString();
        co_return outcome;
    }

    if (proc->state() == QProcess::Running)
        co_await nextEmission(proc, &QProcess::finished);

    // Whatever is still buffered after the exit notification.
    if (request.onStandardOutput)
        forwardChunks(QProcess::StandardOutput);
    else
        outcome.standardOutput = proc->readAllStandardOutput();
    if (request.onStandardError)
        forwardChunks(QProcess::StandardError);
    else
        outcome.standardError = proc->readAllStandardError();

    outcome.started = true;
    if (proc->exitStatus() == QProcess::CrashExit) {
        // Qt reports the terminating signal as the exit code of a crashed child.
        // A signal death must never read as success: report it as shells do.
        const int signal = proc->exitCode();
        outcome.exitCode = signal > 0 ? 128 + signal : 128;
    } else {
        outcome.exitCode = proc->exitCode();
    }
    QObject::disconnect(proc, nullptr, proc, nullptr);
    co_return outcome;
}

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace moorline
