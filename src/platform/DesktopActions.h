#pragma once

#include "platform/PlatformActions.h"

#include <memory>

namespace moorline {

// The platform actions of this desktop: on Linux the freedesktop file manager over D-Bus,
// on macOS the workspace. Needs a QGuiApplication.
std::shared_ptr<PlatformActions> makeDesktopActions();

} // namespace moorline
