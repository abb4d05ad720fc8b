#pragma once

// What the edit and the copy of a container share (RunImageAreaRecreate.cpp,
// RunImageAreaCopy.cpp); not for other callers.
#include "cli/CLIResult.h"
#include "records/ContainerSettings.h"
#include "state/run/RunImageArea.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {
class CommandConsole;
}

namespace moorline::recreate {

RecreateOutcome failed(const QString &message);
// What a failed run said, for a sentence of its own ("Error: " left out).
QString failureText(const QStringList &args, const CLIResult &result);
// The host path of the settings' entrypoint script mount; empty when there is none.
QString scriptPathOf(const ContainerSettings &settings);
// Cleans the settings' image reference; an image, a name or a value the tool would refuse is
// shown in the console (with the sentence afterwards, when given) and gives the outcome. run:
// the settings are checked as `run -d` takes them, else as `create`.
std::optional<RecreateOutcome> refusedSettings(CommandConsole *console, ContainerSettings *settings, bool run,
                                               const QString &afterwards);
// The question to ask before creating the settings' missing host folders, unless the choices
// allow it or none is missing.
std::optional<RecreateOutcome> foldersToAskAbout(const ContainerSettings &settings,
                                                 const RecreateChoices &choices);

} // namespace moorline::recreate
