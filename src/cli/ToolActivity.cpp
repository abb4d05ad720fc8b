#include "cli/ToolActivity.h"

#include "cli/ToolCommand.h"

namespace moorline {

quint64 ToolActivity::runStarted(const QString &command, std::shared_ptr<RunCancellation> cancellation)
{
    const quint64 run = m_nextRun++;
    m_runs.append({run, command, std::move(cancellation)});
    m_activeRuns = int(m_runs.size());
    updateOldest();
    return run;
}

void ToolActivity::runEnded(quint64 run)
{
    m_runs.removeIf([run](const Run &entry) { return entry.id == run; });
    m_activeRuns = int(m_runs.size());
    updateOldest();
}

void ToolActivity::updateOldest()
{
    m_oldestCommand = m_runs.isEmpty() ? QString() : m_runs.first().command;
}

void ToolActivity::cancelOldest()
{
    if (!m_runs.isEmpty() && m_runs.first().cancellation)
        m_runs.first().cancellation->cancel();
}

namespace {

// Reports a run as started while it lives.
class RunScope {
  public:
    RunScope(QPointer<ToolActivity> activity, const QString &command, RunOptions &options)
        : m_activity(options.followed ? nullptr : std::move(activity))
    {
        if (!m_activity)
            return;
        if (!options.cancellation)
            options.cancellation = std::make_shared<RunCancellation>();
        m_run = m_activity->runStarted(command, options.cancellation);
    }
    ~RunScope()
    {
        if (m_activity)
            m_activity->runEnded(m_run);
    }
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

  private:
    QPointer<ToolActivity> m_activity;
    quint64 m_run = 0;
};

} // namespace

TrackingToolRunner::TrackingToolRunner(std::shared_ptr<ToolRunner> inner, ToolActivity *activity)
    : m_inner(std::move(inner)), m_activity(activity)
{
}

std::optional<QString> TrackingToolRunner::containerExecutableURL() const
{
    return m_inner->containerExecutableURL();
}

QCoro::Task<CLIResult> TrackingToolRunner::run(QStringList args, RunOptions options)
{
    const RunScope scope(m_activity, toolCommandText(args), options);
    const std::shared_ptr<ToolRunner> inner = m_inner;
    CLIResult result = co_await inner->run(std::move(args), std::move(options));
    co_return result;
}

QCoro::Task<CLIResult> TrackingToolRunner::runExecutable(QString program, QStringList arguments,
                                                         std::optional<QProcessEnvironment> environment,
                                                         RunOptions options)
{
    const RunScope scope(m_activity, commandText(program, arguments), options);
    const std::shared_ptr<ToolRunner> inner = m_inner;
    CLIResult result = co_await inner->runExecutable(std::move(program), std::move(arguments),
                                                     std::move(environment), std::move(options));
    co_return result;
}

} // namespace moorline
