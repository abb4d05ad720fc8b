#include "state/containers/ContainerLogFeed.h"

#include "cli/ToolCommand.h"
#include "records/ListRecords.h"
#include "state/window/CommandConsole.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

using namespace Qt::StringLiterals;

namespace moorline {

const QString ContainerLogFeed::noticePrefix = u"\u2014 "_s;

// ---- ContainerLogFeed

ContainerLogFeed::ContainerLogFeed(std::shared_ptr<ToolRunner> runner, std::shared_ptr<Clock> clock,
                                   CommandConsole *console, QString containerId, qsizetype capacity,
                                   QObject *parent)
    : QObject(parent), m_runner(std::move(runner)), m_clock(std::move(clock)), m_console(console),
      m_id(std::move(containerId)), m_lines(capacity)
{
    m_batch.setSingleShot(true);
    m_batch.setInterval(batchInterval);
    connect(&m_batch, &QTimer::timeout, this, &ContainerLogFeed::deliver);
}

ContainerLogFeed::~ContainerLogFeed()
{
    if (m_cancellation)
        m_cancellation->cancel();
}

QStringList ContainerLogFeed::logArguments() const
{
    QStringList args{u"logs"_s, u"-f"_s, u"-n"_s, QString::number(tailLines)};
    if (m_boot)
        args << u"--boot"_s;
    args << m_id;
    return args;
}

void ContainerLogFeed::start()
{
    if (m_cancellation)
        m_cancellation->cancel();
    m_cancellation = std::make_shared<RunCancellation>();
    m_decoder.reset();
    const quint64 generation = ++m_generation;
    setPhase(Phase::Loading);
    feed(generation, m_cancellation);
    watch(generation, m_cancellation);
}

void ContainerLogFeed::stop()
{
    ++m_generation;
    if (m_cancellation)
        m_cancellation->cancel();
    m_cancellation.reset();
    deliver();
    if (m_phase == Phase::Loading || m_phase == Phase::Following)
        setPhase(Phase::Ended);
}

void ContainerLogFeed::setBootLog(bool boot)
{
    if (boot == m_boot)
        return;
    m_boot = boot;
    const bool wasActive = bool(m_cancellation);
    stop();
    clear();
    if (wasActive)
        start();
}

void ContainerLogFeed::clear()
{
    m_pending.clear();
    m_lines.clear();
    Q_EMIT cleared();
}

void ContainerLogFeed::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void ContainerLogFeed::setContainerState(ContainerState state)
{
    if (state == m_containerState)
        return;
    m_containerState = state;
    Q_EMIT containerStateChanged();
}

void ContainerLogFeed::receive(quint64 generation, const QByteArray &chunk)
{
    if (generation != m_generation)
        return;
    // The first output: the tail has arrived and the tool now follows.
    if (m_phase == Phase::Loading)
        setPhase(Phase::Following);
    const QStringList added = m_lines.append(m_decoder.decode(chunk));
    if (added.isEmpty())
        return;
    m_pending.append(added);
    if (m_pending.size() > m_lines.capacity())
        m_pending = m_pending.mid(m_pending.size() - m_lines.capacity());
    if (!m_batch.isActive())
        m_batch.start();
}

void ContainerLogFeed::addNotice(const QString &text)
{
    m_pending.append(m_lines.addLine(noticePrefix + text));
    deliver();
}

void ContainerLogFeed::deliver()
{
    m_batch.stop();
    if (m_pending.isEmpty())
        return;
    const QStringList lines = std::exchange(m_pending, {});
    Q_EMIT linesAdded(lines);
}

QCoro::Task<> ContainerLogFeed::feed(quint64 generation, std::shared_ptr<RunCancellation> cancellation)
{
    QPointer<ContainerLogFeed> self(this);
    const auto runner = m_runner;
    // One run gives the tail and then what is appended: `logs -f` alone would print the
    // whole log first, however long it is.
    RunOptions options;
    options.cancellation = cancellation;
    options.followed = true;
    options.keepStandardOutputBytes = true;
    options.onStandardOutput = [self, generation](const QByteArray &chunk) {
        if (self)
            self->receive(generation, chunk);
    };
    const QStringList args = logArguments();
    // The run is recorded even when the window has gone meanwhile.
    const QPointer<CommandConsole> console = m_console;
    setPhase(Phase::Loading);
    const CLIResult result = co_await runner->run(args, options);
    // The lines are in the window, not repeated in the command log; its errors are.
    if (console)
        console->log({toolCommandText(args), QString(),
                      result.ending == RunEnding::Cancelled ? QString() : result.stderr, std::nullopt});
    if (!self)
        co_return;
    if (cancellation->isCancelled() || generation != m_generation)
        co_return;
    m_pending.append(m_lines.flushPartial());
    if (result.exitCode != 0) {
        addNotice(oneLineError(result.stderr, result.exitCode));
        setPhase(Phase::Failed);
        cancellation->cancel(); // nothing to watch
    } else {
        addNotice(tr("The log ended."));
        setPhase(Phase::Ended);
    }
}

QCoro::Task<> ContainerLogFeed::watch(quint64 generation, std::shared_ptr<RunCancellation> cancellation)
{
    QPointer<ContainerLogFeed> self(this);
    const auto runner = m_runner;
    const auto clock = m_clock;
    const QString id = m_id;
    QString lastState;
    QString lastStarted;
    bool first = true;
    while (!cancellation->isCancelled()) {
        RunOptions options;
        options.cancellation = cancellation;
        options.followed = true;
        const QStringList args{u"inspect"_s, id};
        const CLIResult result = co_await runner->run(args, options);
        if (!self || cancellation->isCancelled() || generation != m_generation)
            co_return;
        const QJsonArray items = QJsonDocument::fromJson(result.stdout.toUtf8()).array();
        if (result.exitCode == 0 && !items.isEmpty()) {
            const QJsonObject record = items.first().toObject();
            const QJsonObject status = record.value(u"status"_s).toObject();
            // Read as the list reads it: the older tools give the state as a plain text.
            const QString state = containerListItem(record).state;
            const QString started = status.value(u"startedDate"_s).toString();
            const bool running = state.compare(u"running"_s, Qt::CaseInsensitive) == 0;
            if (!state.isEmpty())
                setContainerState(running ? ContainerState::Running : ContainerState::NotRunning);
            if (!first) {
                const bool wasRunning = lastState.compare(u"running"_s, Qt::CaseInsensitive) == 0;
                if (running && (!wasRunning || started != lastStarted)) {
                    // A start truncates the log: the tail of the new run, then its follow.
                    addNotice(tr("The container restarted; following the new run."));
                    start();
                    co_return;
                }
                if (!running && wasRunning)
                    addNotice(tr("The container stopped."));
            }
            first = false;
            lastState = state;
            lastStarted = started;
        } else if (result.stderr.contains(u"not found"_s)) {
            // While the tail is read, its own error says it (once).
            if (m_phase == Phase::Following || m_phase == Phase::Ended)
                addNotice(tr("The container %1 no longer exists.").arg(id));
            co_return;
        }
        const auto interval = watchInterval;
        co_await clock->sleep(interval);
        if (!self || generation != m_generation)
            co_return;
    }
}

} // namespace moorline
