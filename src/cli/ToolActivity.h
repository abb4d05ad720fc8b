#pragma once

#include "cli/RunOptions.h"
#include "cli/ToolRunner.h"

#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QStringList>

#include <memory>

namespace moorline {

// How many tool runs are in progress and what the oldest of them runs, so a window can show
// that it is waiting on a tool and the user can stop a run that does not end.
class ToolActivity : public QObject {
    Q_OBJECT
    Q_PROPERTY(int activeRuns READ activeRuns NOTIFY activeRunsChanged)
    Q_PROPERTY(QString oldestCommand READ oldestCommand NOTIFY oldestCommandChanged)

  public:
    using QObject::QObject;

    int activeRuns() const { return m_activeRuns; }
    // The words of the run that has been going longest (what the window waits on most);
    // empty when idle.
    QString oldestCommand() const { return m_oldestCommand; }

    // Stops that oldest run (its operation then ends as a cancelled run). Runs
    // a window only follows, such as a log, are not tracked and not stopped here.
    void cancelOldest();

    // Called by the tracking runner as runs start and end.
    quint64 runStarted(const QString &command, std::shared_ptr<RunCancellation> cancellation = {});
    void runEnded(quint64 run);

  Q_SIGNALS:
    void activeRunsChanged();
    void oldestCommandChanged();

  private:
    void updateOldest();

    struct Run {
        quint64 id;
        QString command;
        std::shared_ptr<RunCancellation> cancellation;
    };
    QList<Run> m_runs; // in starting order
    quint64 m_nextRun = 1;
    Q_OBJECT_BINDABLE_PROPERTY(ToolActivity, int, m_activeRuns, &ToolActivity::activeRunsChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ToolActivity, QString, m_oldestCommand, &ToolActivity::oldestCommandChanged)
};

// A runner that reports every run of the runner it wraps to a ToolActivity, and makes
// each run stoppable from there. Runs marked `followed` are passed through unreported.
class TrackingToolRunner : public ToolRunner {
  public:
    TrackingToolRunner(std::shared_ptr<ToolRunner> inner, ToolActivity *activity);

    std::optional<QString> containerExecutableURL() const override;
    QCoro::Task<CLIResult> run(QStringList args, RunOptions options = {}) override;
    QCoro::Task<CLIResult> runExecutable(QString program, QStringList arguments,
                                         std::optional<QProcessEnvironment> environment = std::nullopt,
                                         RunOptions options = {}) override;

  private:
    std::shared_ptr<ToolRunner> m_inner;
    QPointer<ToolActivity> m_activity;
};

} // namespace moorline
