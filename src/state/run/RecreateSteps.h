#pragma once

// What the edit and the copy of a container share (RunImageAreaRecreate.cpp,
// RunImageAreaCopy.cpp); not for other callers.
#include "cli/CLIResult.h"
#include "records/ContainerSettings.h"
#include "state/run/RunImageArea.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace moorline::recreate {

RecreateOutcome failed(const QString &message);
// What a failed run said, for a sentence of its own ("Error: " left out).
QString failureText(const QStringList &args, const CLIResult &result);
// The host path of the settings' entrypoint script mount; empty when there is none.
QString scriptPathOf(const ContainerSettings &settings);
// The reason the tool would refuse the settings' name or values.
std::optional<QString> settingsProblem(const QStringList &args, const ContainerSettings &settings);
// The question to ask before creating the settings' missing host folders, unless the choices
// allow it or none is missing.
std::optional<RecreateOutcome> foldersToAskAbout(const ContainerSettings &settings,
                                                 const RecreateChoices &choices);

} // namespace moorline::recreate
