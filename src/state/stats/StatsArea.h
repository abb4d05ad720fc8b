#pragma once

#include "cli/CLIResult.h"
#include "cli/RunOptions.h"
#include "records/ListRecords.h"
#include "state/stats/ResourceUse.h"
#include "state/window/AreaContext.h"

#include <QHash>
#include <QObject>
#include <QProperty>

#include <qcorotask.h>

#include <chrono>
#include <memory>

namespace moorline {

class ContainersArea;

// How a reading of the live figures compares with the containers list. The figures name the
// running containers, and also the machines the list leaves out, so a container the list does
// not have differs only when the previous reading did not name it either.
struct RunningSetComparison {
    bool differs = false;
    QSet<QString> unlisted; // the ids read that the list does not have, for the next comparison
};
RunningSetComparison compareRunningSets(const QList<ContainerListItem> &listed,
                                        const QList<StatsSample> &samples, const QSet<QString> &unlistedBefore);

using ContainerUsages = QHash<QString, ContainerUsage>;
using UsageHistories = QHash<QString, QList<UsagePoint>>;

// The live resource use of the running containers. While the containers are on screen and the
// list shows one running, it runs `stats --no-stream --format json`, one run at a time, the
// next a pause after the previous ended; otherwise it runs nothing and waits for nothing. The
// runs are information: only a failure is recorded, once until a run succeeds again.
class StatsArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSampling READ isSampling NOTIFY isSamplingChanged)

  public:
    static constexpr std::chrono::milliseconds pause{1000};
    static constexpr std::chrono::milliseconds defaultTimeLimit{10000};
    static inline const QStringList statsArguments{QStringLiteral("stats"), QStringLiteral("--no-stream"),
                                                   QStringLiteral("--format"), QStringLiteral("json")};

    StatsArea(AreaContext context, ContainersArea *containers, QObject *parent = nullptr);
    ~StatsArea() override;

    // Whether the figures are on screen (the Containers tab shown in a visible window).
    void setShown(bool shown);
    bool isSampling() const { return m_isSampling; }
    // Whether a stats run has not ended yet (a cancelled one ends shortly after).
    bool hasRunInFlight() const { return m_runsInFlight > 0; }
    // A run that has not ended by then is cancelled and reported as failed.
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    // The latest usage per running container, and the points of the last two minutes.
    const ContainerUsages &usage() const { return m_tracker.usage(); }
    const UsageHistories &history() const { return m_tracker.history(); }

    // One run, its figures applied (or its failure reported).
    QCoro::Task<> sampleOnce();

  Q_SIGNALS:
    void isSamplingChanged();
    // The usage and the history changed (after every reading, and when figures of containers
    // that stopped were dropped).
    void usageChanged();
    // A reading named other running containers than the list shows (see compareRunningSets).
    void runningContainersDiffer();

  private:
    void updateSampling();
    // Only running containers keep figures: none at all while the list is out of date.
    void dropFiguresOfStoppedContainers();
    QCoro::Task<> sampleLoop(int generation);
    void apply(const CLIResult &result);
    void reportFailure(const CLIResult &result, const QString &message);

    AreaContext m_context;
    ContainersArea *m_containers;
    UsageTracker m_tracker;
    bool m_shown = false;
    int m_generation = 0;
    bool m_failureReported = false;
    int m_runsInFlight = 0;
    QSet<QString> m_unlistedRead; // what the last reading named that the list did not have
    std::chrono::milliseconds m_timeLimit = defaultTimeLimit;
    std::shared_ptr<RunCancellation> m_cancellation;
    Q_OBJECT_BINDABLE_PROPERTY(StatsArea, bool, m_isSampling, &StatsArea::isSamplingChanged)
};

} // namespace moorline
