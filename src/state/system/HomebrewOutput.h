#pragma once

#include "cli/CLIResult.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace moorline {

// Whether Homebrew's output says the installation has finished or had been done before:
// a failed or finished post-install step, "already installed", or the closing summary.
bool homebrewOutputShowsCompletion(const QString &output, const QString &error);

// Whether a Homebrew run installed its package: exit code 0, or output that says the
// package is there even though Homebrew reported a failure.
bool homebrewInstallSucceeded(const CLIResult &result);

// The environment Homebrew runs with: the base with cleanup, hints and auto-update off.
QProcessEnvironment homebrewEnvironment(QProcessEnvironment base);

// Why the supervision of a Homebrew run stopped it.
enum class HomebrewStop {
    NotStopped,
    Done,      // it had done its part (the tool appeared, or its output said it was done)
    TimeLimit, // it ran past the time limit
};

// The result of a supervised Homebrew run as it is recorded. A run the supervision cancelled
// because it was done is a success (exit code 0, without the runner's "Cancelled." line); one
// cancelled at the time limit has timed out, "Timed out after N s." in place of that line.
CLIResult supervisedHomebrewResult(CLIResult result, HomebrewStop stop, std::chrono::seconds limit);

} // namespace moorline
