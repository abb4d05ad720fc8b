#include "platform/DockPresence.h"

#include <QtGlobal>

namespace moorline {

#ifndef Q_OS_MACOS
void setDockIconVisible(bool) {}
#endif

} // namespace moorline
