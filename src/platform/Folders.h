#pragma once

#include <QString>

namespace moorline {

// The user's application-data folder: ~/Library/Application Support on macOS,
// $XDG_DATA_HOME (or ~/.local/share) elsewhere. Empty when the platform names none.
QString applicationSupportDirectory();

// The container tool's data folder: CONTAINER_APP_ROOT when set (the tool honours it
// too), otherwise "com.apple.container" in the application-data folder.
QString containerDataDirectory();

// The folder holding the tool's snapshot folders.
QString containerSnapshotsDirectory();

// Moorline's own files live below this folder ("Moorline" in the application-data folder).
QString moorlineDataDirectory();

} // namespace moorline
