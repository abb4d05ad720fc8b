#pragma once

#include "cli/CLIResult.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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

} // namespace moorline
