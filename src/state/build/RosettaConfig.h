#pragma once

#include <QString>

#include <optional>

namespace moorline {

// Whether a build's error says the builder could not have Rosetta (not supported on this Mac,
// or its install failed).
bool isRosettaFailure(const QString &errorText);

// The user's config.toml for the tool: $XDG_CONFIG_HOME/container/config.toml, else
// ~/.config/container/config.toml.
QString containerUserConfigPath();

// A config.toml's text with `rosetta = false` in its [build] table, everything else (other keys
// and tables, comments, blank lines, line endings) as it was: an existing `rosetta` key of
// [build] (or a top-level `build.rosetta`) gets the value false, else the key is added to the
// [build] table, else a [build] table is appended. None, with the reason in *problem, where the
// text defines build in a way this line-by-line edit cannot change safely (an inline table).
std::optional<QString> withBuildRosettaOff(const QString &text, QString *problem = nullptr);

// Writes rosetta = false into the file at path (creating it and its folder when missing): the old
// file is copied beside it first (returned in *backup; empty when there was none), the new one
// replaces it in one rename. False with the reason in *problem when it could not be done.
bool turnOffBuildRosetta(const QString &path, QString *backup, QString *problem);

} // namespace moorline
