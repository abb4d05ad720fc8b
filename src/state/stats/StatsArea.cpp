#include "state/stats/StatsArea.h"

#include "cli/ToolCommand.h"
#include "state/containers/ContainersArea.h"
#include "state/window/CommandConsole.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QSet<QString> runningContainerIds(const QList<ContainerListItem> &containers)
{
    QSet<QString> running;
    for (const ContainerListItem &container : containers) {
        if (isRunningContainer(container))
            running.insert(container.id);
    }
    return running;
}

} // namespace

RunningSetComparison compareRunningSets(const QList<ContainerListItem> &listed,
                                        const QList<StatsSample> &samples, const QSet<QString> &unlistedBefore)
{
    QHash<QString, bool> runningById;
    runningById.reserve(listed.size());
    for (const ContainerListItem &container : listed)
        runningById.insert(container.id, isRunningContainer(container));
    RunningSetComparison comparison;
    QSet<QString> listedRunningRead;
    for (const StatsSample &sample : samples) {
        const auto found = runningById.constFind(sample.id);
        if (found == runningById.constEnd()) {
            comparison.unlisted.insert(sample.id);
            comparison.differs = comparison.differs || !unlistedBefore.contains(sample.id);
        } else if (!*found) {
            comparison.differs = true; // shown stopped, read running
        } else {
            listedRunningRead.insert(sample.id);
        }
    }
    // Fewer of the listed running containers read than listed: one has stopped.
    const auto listedRunning = std::count(runningById.cbegin(), runningById.cend(), true);
    comparison.differs = comparison.differs || listedRunningRead.size() != listedRunning;
    return comparison;
}

StatsArea::StatsArea(AreaContext context, ContainersArea *containers, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_containers(containers)
{
    const auto listChanged = [this] {
        dropFiguresOfStoppedContainers();
        updateSampling();
    };
    connect(containers, &ContainersArea::containersChanged, this, listChanged);
    connect(&containers->listStatus(), &ListStatus::isOutOfDateChanged, this, listChanged);
}

StatsArea::~StatsArea()
{
    if (m_cancellation)
        m_cancellation->cancel();
}

void StatsArea::setShown(bool shown)
{
    m_shown = shown;
    updateSampling();
}

// Samples while the figures are on screen and the current list shows a running container.
void StatsArea::updateSampling()
{
    const QList<ContainerListItem> containers = m_containers->containers();
    const bool wanted = m_shown && !m_containers->listStatus().isOutOfDate() &&
                        std::any_of(containers.cbegin(), containers.cend(), isRunningContainer);
    if (wanted == m_isSampling)
        return;
    m_isSampling = wanted;
    ++m_generation; // a loop of an earlier generation ends at its next step
    if (m_cancellation) {
        m_cancellation->cancel();
        m_cancellation.reset();
    }
    if (!wanted) {
        // Readings after a gap start new baselines: no rate spans the time nothing was read.
        m_tracker.forgetBaselines();
        return;
    }
    sampleLoop(m_generation);
}

void StatsArea::dropFiguresOfStoppedContainers()
{
    const QSet<QString> running = m_containers->listStatus().isOutOfDate()
                                      ? QSet<QString>()
                                      : runningContainerIds(m_containers->containers());
    if (m_tracker.retainOnly(running))
        Q_EMIT usageChanged();
}

QCoro::Task<> StatsArea::sampleLoop(int generation)
{
    QPointer<StatsArea> self(this);
    const std::shared_ptr<Clock> clock = m_context.clock;
    while (self && m_generation == generation) {
        co_await sampleOnce();
        if (!self || m_generation != generation)
            co_return;
        const std::chrono::milliseconds wait = pause;
        co_await clock->sleep(wait);
    }
}

QCoro::Task<> StatsArea::sampleOnce()
{
    QPointer<StatsArea> self(this);
    const std::shared_ptr<ToolRunner> runner = m_context.runner;
    auto cancellation = std::make_shared<RunCancellation>();
    m_cancellation = cancellation;
    RunOptions options;
    options.cancellation = cancellation;
    options.timeLimit = m_timeLimit;
    options.gracePeriod = std::chrono::milliseconds(1000);
    options.keepStandardOutputBytes = true;
    options.followed = true; // information, not an operation the window waits for
    const QStringList args = statsArguments;
    ++m_runsInFlight;
    const CLIResult result = co_await runner->run(args, std::move(options));
    if (self)
        --m_runsInFlight;
    if (!self || cancellation->isCancelled())
        co_return; // stopped meanwhile: nothing to say
    if (m_cancellation == cancellation)
        m_cancellation.reset();
    apply(result);
}

void StatsArea::apply(const CLIResult &result)
{
    if (result.exitCode != 0 || result.ending != RunEnding::Exited) {
        reportFailure(result, {});
        return;
    }
    const std::optional<QList<StatsSample>> samples = readStatsSamples(result.stdoutBytes);
    if (!samples) {
        reportFailure(result, u"The resource figures could not be read from the tool's answer; the last "
                              u"figures stay."_s);
        return;
    }
    m_failureReported = false;
    m_tracker.apply(*samples, m_context.clock->now());
    Q_EMIT usageChanged();
    RunningSetComparison comparison = compareRunningSets(m_containers->containers(), *samples, m_unlistedRead);
    m_unlistedRead = std::move(comparison.unlisted);
    if (comparison.differs)
        Q_EMIT runningContainersDiffer();
}

// Recorded once: a run that fails every second says so only the first time.
void StatsArea::reportFailure(const CLIResult &result, const QString &message)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    const QString command = toolCommandText(statsArguments);
    if (message.isEmpty()) {
        CLIResult shown = result;
        shown.stdout = QString::fromUtf8(result.stdoutBytes);
        m_context.console->record(ConsoleEntry::fromResult(command, shown));
    } else {
        m_context.console->record(
            ConsoleEntry::note(command, QString::fromUtf8(result.stdoutBytes), message));
    }
}

} // namespace moorline
