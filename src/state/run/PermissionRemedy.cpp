#include "state/run/PermissionRemedy.h"

#include "cli/CommandText.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

bool isPermissionProblem(const QString &text)
{
    const QString lower = text.toLower();
    return lower.contains(u"operation not permitted") &&
           (lower.contains(u"chown") || lower.contains(u"ownership"));
}

QString permissionRemedy(const std::optional<OwnerIds> &ids, const QStringList &hostPaths)
{
    const QString owner = ids ? ids->text() : u"UID:GID"_s;
    QStringList paths = QSet<QString>(hostPaths.cbegin(), hostPaths.cend()).values();
    std::sort(paths.begin(), paths.end());
    if (paths.isEmpty())
        paths.append(u"/path/to/host"_s);
    QStringList lines;
    for (const QString &path : std::as_const(paths))
        lines.append(u"sudo chown -R "_s + owner + u' ' + shellWord(path));
    return lines.join(u'\n');
}

} // namespace moorline
