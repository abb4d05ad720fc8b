#pragma once

#include <QString>
#include <QStringList>

namespace moorline {

// The file URIs the freedesktop ShowItems call takes for the paths, in order.
QStringList fileManagerItemUris(const QStringList &paths);
// The folders holding the paths, each once, in order: what opens when no file manager
// can select items.
QStringList containingFolders(const QStringList &paths);

} // namespace moorline
