#include "platform/Executables.h"

#include <QFileInfo>

namespace moorline {

std::optional<QString> firstExecutableFile(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return std::nullopt;
}

} // namespace moorline
