#pragma once

#include "cli/ToolRunner.h"

#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QStringList>

#include <memory>

namespace moorline {

// How many tool runs are in progress and what the newest one runs, so a window can show
// that it is waiting on a tool.
class ToolActivity : public QObject {
    Q_OBJECT
    Q_PROPERTY(int activeRuns READ activeRuns NOTIFY activeRunsChanged)
    Q_PROPERTY(QString latestCommand READ latestCommand NOTIFY latestCommandChanged)

  public:
    using QObject::QObject;

    int activeRuns() const { return m_activeRuns; }
    // The words of the most recently started run that is still going; empty when idle.
    QString latestCommand() const { return m_latestCommand; }

    // Called by the tracking runner as runs start and end.
    quint64 runStarted(const QString &command);
    void runEnded(quint64 run);

  Q_SIGNALS:
    void activeRunsChanged();
    void latestCommandChanged();

  private:
    void updateLatest();

    QList<std::pair<quint64, QString>> m_runs; // in starting order
    quint64 m_nextRun = 1;
    Q_OBJECT_BINDABLE_PROPERTY(ToolActivity, int, m_activeRuns, &ToolActivity::activeRunsChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ToolActivity, QString, m_latestCommand, &ToolActivity::latestCommandChanged)
};

// A runner that reports every run of the runner it wraps to a ToolActivity.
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
