#pragma once

#include "cli/ToolRunner.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moorline::test {

// One answer of a fake tool.
struct Reply {
    int exitCode = 0;
    QByteArray stdout = {};
    QByteArray stderr = {};
    // How standard output reaches a run's chunk callbacks, piece by piece; none: in one piece.
    QList<QByteArray> stdoutChunks = {};
};

// The first rule whose pattern matches a call's arguments (joined with spaces; '*' matches
// any text, everything else itself) answers it: its n-th matching call gets the n-th reply,
// the last reply repeats. A call no rule matches exits 0 without output.
struct ToolRule {
    QString pattern;
    QList<Reply> replies;
};
using ToolTable = QList<ToolRule>;

bool matchesPattern(const QString &pattern, const QString &arguments);

// A runner that answers from a table inside the test process and records every call.
// Each run resumes from the event loop, as a real run does.
class RecordingToolRunner : public ToolRunner {
  public:
    explicit RecordingToolRunner(ToolTable table = {}) : m_table(std::move(table)) {}

    void setTable(ToolTable table);
    // Every call so far, its arguments joined with spaces (a program's path in front for runExecutable).
    QStringList calls() const { return m_calls; }
    // Where the tool is installed; none makes it look missing.
    std::optional<QString> toolPath = QStringLiteral("/fake/bin/container");

    std::optional<QString> containerExecutableURL() const override { return toolPath; }
    QCoro::Task<CLIResult> run(QStringList args, RunOptions options = {}) override;
    QCoro::Task<CLIResult> runExecutable(QString program, QStringList arguments,
                                         std::optional<QProcessEnvironment> environment = std::nullopt,
                                         RunOptions options = {}) override;

  private:
    const Reply *reply(const QString &call);
    static CLIResult resultOf(const Reply *reply, const RunOptions &options);

    ToolTable m_table;
    QList<int> m_counts;
    QStringList m_calls;
};

// The same table as an executable shell script, for runs through real child processes.
// It appends every call to a log next to it.
class ScriptedTool {
  public:
    ScriptedTool(const QString &folder, const ToolTable &table);
    QString path() const { return m_folder + QStringLiteral("/container"); }
    QStringList calls() const;

  private:
    QString m_folder;
};

} // namespace moorline::test
