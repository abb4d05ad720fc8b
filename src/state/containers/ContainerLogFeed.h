#pragma once

#include "cli/RunOptions.h"
#include "cli/StreamBuffer.h"
#include "cli/ToolRunner.h"
#include "state/containers/LogLines.h"
#include "state/window/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcorotask.h>

#include <memory>

namespace moorline {

class CommandConsole;

// The log of one container as a logs window shows it: the last lines first, then what the
// container prints while the window is open. Runs `container logs -f -n <tail> <id>` (with
// `--boot` for the boot log) through the streaming runner, watches the container's state
// and, when it stops or starts again, says so and follows the new run. Every run of the
// tool is recorded in the command log; the watch's inspections are not.
class ContainerLogFeed : public QObject {
    Q_OBJECT
  public:
    static constexpr int tailLines = 1000;
    // The window keeps the last 10,000 lines: ten times the tail, a few MB of text at most
    // for ordinary lines, and what a person scrolls through; older ones are dropped.
    static constexpr qsizetype defaultCapacity = 10000;
    // Between two looks at the container's state.
    static constexpr std::chrono::milliseconds watchInterval{2000};
    // New lines are handed on at most this often, so a fast log costs few repaints.
    static constexpr std::chrono::milliseconds batchInterval{40};

    enum class Phase { Idle, Loading, Following, Ended, Failed };
    Q_ENUM(Phase)
    // The container's state as the watch last saw it.
    enum class ContainerState { Unknown, Running, NotRunning };
    Q_ENUM(ContainerState)

    ContainerLogFeed(std::shared_ptr<ToolRunner> runner, std::shared_ptr<Clock> clock,
                     CommandConsole *console, QString containerId, qsizetype capacity = defaultCapacity,
                     QObject *parent = nullptr);
    ~ContainerLogFeed() override;

    QString containerId() const { return m_id; }
    const LogLines &lines() const { return m_lines; }
    Phase phase() const { return m_phase; }
    ContainerState containerState() const { return m_containerState; }
    bool bootLog() const { return m_boot; }

    // Shows the tail and follows; starting again begins a new run (the shown lines stay).
    void start();
    // Ends the follow and the watch; the child is killed. Nothing more arrives.
    void stop();
    // Switches between the container's output and its boot log: clears and starts again.
    void setBootLog(bool boot);
    // Forgets the shown lines; the follow goes on.
    void clear();

    // The text of a notice line (so views can style it).
    static bool isNotice(const QString &line) { return line.startsWith(noticePrefix); }
    static const QString noticePrefix;

  Q_SIGNALS:
    // Lines were added to lines() (the oldest may have been dropped to make room).
    void linesAdded(const QStringList &lines);
    void cleared();
    void phaseChanged();
    void containerStateChanged();

  private:
    QCoro::Task<> feed(quint64 generation, std::shared_ptr<RunCancellation> cancellation);
    QCoro::Task<> watch(quint64 generation, std::shared_ptr<RunCancellation> cancellation);
    void receive(quint64 generation, const QByteArray &chunk);
    void addNotice(const QString &text);
    void deliver();
    void setPhase(Phase phase);
    void setContainerState(ContainerState state);
    QStringList logArguments() const;

    std::shared_ptr<ToolRunner> m_runner;
    std::shared_ptr<Clock> m_clock;
    QPointer<CommandConsole> m_console;
    QString m_id;
    LogLines m_lines;
    QStringList m_pending; // added, not yet handed on
    QTimer m_batch;
    StreamDecoder m_decoder;
    std::shared_ptr<RunCancellation> m_cancellation;
    quint64 m_generation = 0;
    bool m_boot = false;
    Phase m_phase = Phase::Idle;
    ContainerState m_containerState = ContainerState::Unknown;
};

} // namespace moorline
