#pragma once

#include <QIcon>
#include <QStringView>

namespace moorline {

// The icon for one of the symbol names the views use ("play.circle", "trash", ...), drawn
// in the palette's text colour (greyed when disabled); an empty icon for an unknown name.
QIcon symbolIcon(QStringView symbol);

// The application's own icon.
QIcon appIcon();

} // namespace moorline
