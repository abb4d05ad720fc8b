#pragma once

#include "cli/CLIResult.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

namespace moorline {

// Runs the `container` tool. It records nothing; callers decide what a result means.
class ContainerCLI {
  public:
    static ContainerCLI &shared();

    // Where the tool is looked for, in order: an executable named by
    // MOORLINE_CONTAINER_TOOL, then the fixed install locations.
    static QStringList candidatePaths();
    // Replaces the candidate list (tests); none restores the default.
    static void setCandidatePathsOverride(std::optional<QStringList> paths);

    // The first candidate that is an executable file; searched anew on every call.
    static std::optional<QString> containerExecutableURL();

    // The child's environment: the base (or this process's environment) with PATH completed.
    static QProcessEnvironment toolEnvironment(const std::optional<QProcessEnvironment> &base = std::nullopt);

    // The program and argument vector for a run of the tool with args: the located
    // tool, or /usr/bin/env with "container" in front when none is found.
    static std::pair<QString, QStringList> toolInvocation(const QStringList &args);

    // Runs the tool with args (never including the tool's own name) and waits for it.
    QCoro::Task<CLIResult> run(QStringList args);

    // Runs any executable with the given arguments and environment (as toolEnvironment's base).
    QCoro::Task<CLIResult> runExecutable(QString program, QStringList arguments,
                                         std::optional<QProcessEnvironment> environment = std::nullopt);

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
    ContainerCLI() = default;
};

} // namespace moorline
