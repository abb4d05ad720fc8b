#pragma once

namespace moorline {

// Whether the application shows in the Dock (macOS) or only in the menu bar. Elsewhere the
// application's windows are its presence and this does nothing.
void setDockIconVisible(bool visible);

} // namespace moorline
