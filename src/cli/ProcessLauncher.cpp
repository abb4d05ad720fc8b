#include "cli/ProcessLauncher.h"

#include "cli/ProcessThread.h"

#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <coroutine>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace moorline {

namespace {

// Large buffers ask for huge pages where the kernel offers them on request: touching
// fresh memory 4 KiB at a time is the largest cost of taking in (and decoding) tens of
// megabytes of output on a virtual machine, and a 2 MiB page needs one fault, not 512.
void adviseHugePages(const void *data, qsizetype size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t hugePage = 2 << 20;
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (address + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (address + static_cast<std::uintptr_t>(size)) & ~(hugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

std::atomic<int> killSignalsSent{0};
std::atomic<int> runsWatched{0};
// How often a run asked to stop looks whether its process group is gone.
constexpr std::chrono::milliseconds groupWatchInterval{20};
// Below this a buffer is not worth a system call.
constexpr qsizetype hugePageAdviceThreshold = 4 << 20;

// Makes room for `needed` bytes, growing geometrically (output that comes in one chunk takes no
// more than its size). A large buffer grows into a new one that takes huge pages, with its bytes
// copied over: growing it in place would move its pages to an address where huge pages no longer
// line up, and the kernel would split them.
void reserveFor(QByteArray &buffer, qsizetype needed)
{
    if (buffer.capacity() >= needed)
        return;
    const qsizetype capacity = std::max(needed, buffer.capacity() * 2);
    if (capacity < hugePageAdviceThreshold) {
        buffer.reserve(capacity);
        return;
    }
    QByteArray larger(capacity, Qt::Uninitialized);
    adviseHugePages(larger.constData(), capacity);
    std::memcpy(larger.data(), buffer.constData(), static_cast<size_t>(buffer.size()));
    larger.resize(buffer.size()); // keeps the capacity
    buffer = std::move(larger);
}

// The calling thread's side of one run: it forwards chunks to the caller's callbacks and resumes
// the waiting coroutine with the outcome. It lives in the coroutine's frame, so work posted to it
// after the frame is gone is dropped, never run.
class CallerSide final : public QObject {
  public:
    CallerSide(std::function<void(const QByteArray &)> onOutput,
               std::function<void(const QByteArray &)> onError)
        : m_onOutput(std::move(onOutput)), m_onError(std::move(onError))
    {
    }

    void chunk(QProcess::ProcessChannel channel, const QByteArray &bytes) const
    {
        (channel == QProcess::StandardOutput ? m_onOutput : m_onError)(bytes);
    }

    void finish(ProcessOutcome &&outcome)
    {
        m_outcome = std::move(outcome);
        std::exchange(m_waiting, {}).resume();
    }

    std::coroutine_handle<> m_waiting;
    ProcessOutcome m_outcome;

  private:
    std::function<void(const QByteArray &)> m_onOutput;
    std::function<void(const QByteArray &)> m_onError;
};

// What the process thread needs to run one child.
struct ChildSetup {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    bool forwardOutput = false;
    bool forwardError = false;
    bool keepForwarded = true; // a followed run only forwards: what it printed is not kept as well
    std::optional<QByteArray> standardInput; // written once the child has started, then closed
    std::optional<std::chrono::milliseconds> timeLimit;
    std::chrono::milliseconds gracePeriod;
    int stopSignal = SIGTERM;
};

// One child process, from its start to its end, on the process thread. It collects both streams
// there and posts chunks and the outcome to the caller's side.
class ChildRun final : public QObject {
  public:
    ChildRun(ChildSetup setup, CallerSide *caller, QObject *home)
        : m_setup(std::move(setup)), m_caller(caller), m_home(home)
    {
        moveToThread(home->thread());
        ++runsWatched;
    }

    // By now the child has normally been reaped. When the process thread stops first,
    // the child and whatever it started are killed here, and the child reaped.
    ~ChildRun() override
    {
        if ((m_process && m_process->state() != QProcess::NotRunning) || (m_grace && m_grace->isActive()))
            signalChildren(SIGKILL);
        if (m_process && m_process->state() != QProcess::NotRunning) {
            QObject::disconnect(m_process, nullptr, this, nullptr);
            m_process->waitForFinished(-1); // reaps it
        }
        --runsWatched;
    }

    void start()
    {
        setParent(m_home); // deleted with it when the process thread stops
        m_process = new QProcess(this);
        m_process->setProgram(m_setup.program);
        m_process->setArguments(m_setup.arguments);
        m_process->setProcessEnvironment(m_setup.environment);
        // A tool that asks a question must never wait on a terminal the app was started from: it
        // reads end of file, as under a desktop session, or after the bytes it was given.
        if (!m_setup.standardInput)
            m_process->setStandardInputFile(QProcess::nullDevice());
        else
            QObject::connect(m_process, &QProcess::started, this, [this] {
                m_process->write(*std::exchange(m_setup.standardInput, std::nullopt));
                m_process->closeWriteChannel();
            });
        // The child leads a process group of its own, so that stopping a run also stops whatever
        // the child started. (Called between fork and exec: async-signal-safe only.)
        m_process->setChildProcessModifier([] { ::setpgid(0, 0); });

        QObject::connect(m_process, &QProcess::readyReadStandardOutput, this,
                         [this] { take(QProcess::StandardOutput); });
        QObject::connect(m_process, &QProcess::readyReadStandardError, this,
                         [this] { take(QProcess::StandardError); });
        QObject::connect(m_process, &QProcess::finished, this, [this] { exited(); });
        QObject::connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                failedToStart();
        });

        if (m_setup.timeLimit) {
            auto *limit = new QTimer(this);
            limit->setSingleShot(true);
            QObject::connect(limit, &QTimer::timeout, this, [this] { stop(RunEnding::TimedOut); });
            limit->start(*m_setup.timeLimit);
            m_limit = limit;
        }
        m_process->start();
        m_pid = m_process->processId();
    }

    // Asks the child to terminate, then kills it once the grace period has passed. The
    // first reason to stop is the one reported.
    void stop(RunEnding reason)
    {
        if (m_delivered || m_ending != RunEnding::Exited || m_pid <= 0)
            return;
        m_ending = reason;
        if (m_limit)
            m_limit->stop();
        signalChildren(m_setup.stopSignal);
        signalChildren(SIGCONT); // a stopped child cannot act on the signal
        m_grace = new QTimer(this);
        m_grace->setSingleShot(true);
        QObject::connect(m_grace, &QTimer::timeout, this, [this] {
            m_groupWatch->stop();
            signalChildren(SIGKILL);
            if (m_delivered)
                deleteLater();
        });
        m_grace->start(m_setup.gracePeriod);
        m_groupWatch = new QTimer(this);
        QObject::connect(m_groupWatch, &QTimer::timeout, this, [this] { releaseIfGroupGone(); });
        m_groupWatch->start(groupWatchInterval);
    }

  private:
    // Takes what the child wrote to one stream so far.
    void take(QProcess::ProcessChannel channel)
    {
        m_process->setReadChannel(channel);
        const qint64 available = m_process->bytesAvailable();
        if (available <= 0)
            return;
        const bool isOutput = channel == QProcess::StandardOutput;
        QByteArray &collected = isOutput ? m_outcome.standardOutput : m_outcome.standardError;
        const qsizetype before = collected.size();
        reserveFor(collected, before + available);
        collected.resize(before + available);
        const qint64 read = m_process->read(collected.data() + before, available);
        collected.resize(before + std::max<qint64>(read, 0));
        if (read <= 0 || !(isOutput ? m_setup.forwardOutput : m_setup.forwardError))
            return;
        CallerSide *caller = m_caller;
        QMetaObject::invokeMethod(
            m_caller, [caller, channel, chunk = collected.sliced(before)] { caller->chunk(channel, chunk); },
            Qt::QueuedConnection);
        if (!m_setup.keepForwarded)
            collected.resize(before);
    }

    void exited()
    {
        take(QProcess::StandardOutput);
        take(QProcess::StandardError);
        m_outcome.started = true;
        if (m_process->exitStatus() == QProcess::CrashExit) {
            // Qt reports the terminating signal as the exit code of a crashed child.
            // A signal death must never read as success: report it as shells do.
            const int signal = m_process->exitCode();
            m_outcome.signal = signal;
            m_outcome.exitCode = signal > 0 ? 128 + signal : 128;
        } else {
            m_outcome.exitCode = m_process->exitCode();
        }
        // A child that handled SIGTERM and exited 0 did not finish its work.
        if (m_ending != RunEnding::Exited && m_outcome.exitCode == 0)
            m_outcome.exitCode = 128 + SIGTERM;
        m_outcome.ending = m_ending;
        deliver();
        if (m_limit)
            m_limit->stop();
        // What the child started may still be running: it has until the grace period ends.
        if (!m_grace || !m_grace->isActive())
            deleteLater();
        else
            releaseIfGroupGone();
    }

    // Once the child has been reaped and nothing is left in its process group, the group's id
    // is free and may soon lead another process's group: the kill must not come after that.
    void releaseIfGroupGone()
    {
        if (m_process->state() != QProcess::NotRunning)
            return;
        if (::kill(-static_cast<pid_t>(m_pid), 0) == 0 || errno != ESRCH)
            return;
        m_grace->stop();
        m_groupWatch->stop();
        if (m_delivered)
            deleteLater();
    }

    void failedToStart()
    {
        if (m_delivered)
            return;
        m_outcome = ProcessOutcome{};
        m_outcome.started = false;
        m_outcome.exitCode = -1;
        m_outcome.launchError = m_process->errorString();
        m_pid = 0;
        deliver();
        deleteLater();
    }

    void deliver()
    {
        if (m_delivered)
            return;
        m_delivered = true;
        CallerSide *caller = m_caller;
        QMetaObject::invokeMethod(
            m_caller,
            [caller, outcome = std::move(m_outcome)]() mutable { caller->finish(std::move(outcome)); },
            Qt::QueuedConnection);
    }

    // Signals the child's process group, or the child alone should it have none.
    void signalChildren(int signal) const
    {
        if (m_pid <= 0)
            return;
        if (signal == SIGKILL)
            ++killSignalsSent;
        const auto pid = static_cast<pid_t>(m_pid);
        if (::kill(-pid, signal) != 0 && m_process && m_process->state() != QProcess::NotRunning)
            ::kill(pid, signal);
    }

    ChildSetup m_setup;
    CallerSide *m_caller; // only ever a target for posted work: it lives on the calling thread
    QObject *m_home;
    QProcess *m_process = nullptr;
    QTimer *m_limit = nullptr;
    QTimer *m_grace = nullptr;
    QTimer *m_groupWatch = nullptr; // while the grace period runs: is anything left in the group?
    qint64 m_pid = 0;
    RunEnding m_ending = RunEnding::Exited;
    bool m_delivered = false;
    ProcessOutcome m_outcome;
};

// Hands the run to the process thread and suspends until its outcome arrives.
struct ChildOutcome {
    CallerSide *caller;
    ChildRun *run;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        caller->m_waiting = waiting;
        ChildRun *starting = run;
        QMetaObject::invokeMethod(
            run, [starting] { starting->start(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<ProcessOutcome> launchProcess(ProcessRequest request)
{
    const RunOptions &options = request.options;
    // A run cancelled before it started never starts: the tool must not act at all.
    if (options.cancellation && options.cancellation->isCancelled()) {
        ProcessOutcome cancelled;
        cancelled.started = false;
        cancelled.exitCode = -1;
        cancelled.ending = RunEnding::Cancelled;
        co_return cancelled;
    }

    CallerSide caller(request.onStandardOutput, request.onStandardError);
    ChildSetup setup;
    setup.program = request.program;
    setup.arguments = request.arguments;
    setup.environment = request.environment;
    setup.forwardOutput = bool(request.onStandardOutput);
    setup.forwardError = bool(request.onStandardError);
    setup.keepForwarded = !options.followed;
    setup.standardInput = options.standardInput;
    setup.timeLimit = options.timeLimit;
    setup.gracePeriod = options.gracePeriod;
    setup.stopSignal = options.stopSignal;
    auto *run = new ChildRun(std::move(setup), &caller, processThreadHome());

    QMetaObject::Connection cancelling;
    if (options.cancellation)
        cancelling = QObject::connect(options.cancellation.get(), &RunCancellation::cancelRequested, run,
                                      [run] { run->stop(RunEnding::Cancelled); });
    ChildOutcome outcomeArrives{&caller, run};
    co_await outcomeArrives;
    QObject::disconnect(cancelling);
    ProcessOutcome outcome = std::move(caller.m_outcome);
    co_return outcome;
}

LauncherTally launcherTally()
{
    return {killSignalsSent.load(), runsWatched.load()};
}

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    if (bytes.size() < hugePageAdviceThreshold) {
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    // Decoded into a buffer of its own, which can take huge pages (UTF-8 never gives
    // more UTF-16 units than it has bytes).
    QString text(decoder.requiredSpace(bytes.size()), Qt::Uninitialized);
    adviseHugePages(text.constData(), text.size() * qsizetype(sizeof(QChar)));
    const QChar *end = decoder.appendToBuffer(text.data(), bytes);
    if (decoder.hasError())
        return std::nullopt;
    text.truncate(end - text.constData());
    if (text.size() < text.capacity() / 4 * 3)
        text.squeeze();
    return text;
}

} // namespace moorline
