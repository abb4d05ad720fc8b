#include "platform/FileViewerPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace moorline {

QStringList fileManagerItemUris(const QStringList &paths)
{
    QStringList uris;
    for (const QString &path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    return uris;
}

QStringList containingFolders(const QStringList &paths)
{
    QStringList folders;
    for (const QString &path : paths) {
        const QString folder = QFileInfo(QDir::cleanPath(path)).path();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

} // namespace moorline
