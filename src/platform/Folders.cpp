#include "platform/Folders.h"

#include <QDir>
#include <QStandardPaths>

namespace moorline {

QString applicationSupportDirectory()
{
#ifdef Q_OS_MACOS
    const QString home = QDir::homePath();
    return home.isEmpty() ? QString() : home + QStringLiteral("/Library/Application Support");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

QString containerDataDirectory()
{
    const QString appRoot = qEnvironmentVariable("CONTAINER_APP_ROOT");
    if (!appRoot.isEmpty())
        return QDir::cleanPath(appRoot);
    const QString support = applicationSupportDirectory();
    return support.isEmpty() ? QString() : support + QStringLiteral("/com.apple.container");
}

QString containerSnapshotsDirectory()
{
    const QString data = containerDataDirectory();
    return data.isEmpty() ? QString() : data + QStringLiteral("/snapshots");
}

QString moorlineDataDirectory()
{
    const QString support = applicationSupportDirectory();
    return support.isEmpty() ? QString() : support + QStringLiteral("/Moorline");
}

} // namespace moorline
