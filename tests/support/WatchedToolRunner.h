#pragma once

#include "cli/ToolRunner.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace moorline::test {

// A runner that hands every run to another one and keeps each tool call with its exit code, so
// a test over the stand-in sees the command lines the app sent and which of them were refused.
class WatchedToolRunner : public ToolRunner {
  public:
    struct Call {
        QString commandLine; // the arguments joined with blanks
        qint32 exitCode;
    };

    explicit WatchedToolRunner(std::shared_ptr<ToolRunner> inner) : m_inner(std::move(inner)) {}

    // The tool's calls so far, finished ones only, in the order they finished.
    QList<Call> calls() const { return m_calls; }
    QStringList commandLines() const;
    // The command lines the tool refused as usage errors.
    QStringList refused() const;

    std::optional<QString> containerExecutableURL() const override
    {
        return m_inner->containerExecutableURL();
    }
    QCoro::Task<CLIResult> run(QStringList args, RunOptions options = {}) override;
    QCoro::Task<CLIResult> runExecutable(QString program, QStringList arguments,
                                         std::optional<QProcessEnvironment> environment = std::nullopt,
                                         RunOptions options = {}) override;

  private:
    std::shared_ptr<ToolRunner> m_inner;
    QList<Call> m_calls;
};

} // namespace moorline::test
