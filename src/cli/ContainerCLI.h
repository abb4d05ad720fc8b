#pragma once

#include "cli/ToolRunner.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace moorline {

// The real runner: child processes of the located tool, or of any executable.
class ContainerCLI final : public ToolRunner {
  public:
    // Looks for the tool at the given paths, in order.
    explicit ContainerCLI(QStringList candidatePaths = defaultCandidatePaths());

    // An executable named by MOORLINE_CONTAINER_TOOL, then the fixed install locations.
    static QStringList defaultCandidatePaths();
    const QStringList &candidatePaths() const { return m_candidatePaths; }

    // The first candidate that is an executable file; searched anew on every call.
    std::optional<QString> containerExecutableURL() const override;

    // The child's environment: the base (or this process's environment) with PATH completed.
    static QProcessEnvironment toolEnvironment(const std::optional<QProcessEnvironment> &base = std::nullopt);

    // The program and argument vector for a run of the tool with args: the located
    // tool, or /usr/bin/env with "container" in front when none is found.
    std::pair<QString, QStringList> toolInvocation(const QStringList &args) const;

    QCoro::Task<CLIResult> run(QStringList args, RunOptions options = {}) override;
    QCoro::Task<CLIResult> runExecutable(QString program, QStringList arguments,
                                         std::optional<QProcessEnvironment> environment = std::nullopt,
                                         RunOptions options = {}) override;

    static inline const QStringList fixedCandidatePaths = {
        QStringLiteral("/opt/homebrew/bin/container"),
        QStringLiteral("/usr/local/bin/container"),
        QStringLiteral("/usr/bin/container"),
    };
    static inline const QString fallbackLauncher = QStringLiteral("/usr/bin/env");
    static inline const QString defaultSearchPath =
        QStringLiteral("/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    static inline const QString toolOverrideVariable = QStringLiteral("MOORLINE_CONTAINER_TOOL");

  private:
    QStringList m_candidatePaths;
};

} // namespace moorline
