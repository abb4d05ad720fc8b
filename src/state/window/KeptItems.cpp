#include "state/window/KeptItems.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace moorline {

QString keptItemsText(const QList<KeptItem> &kept)
{
    QStringList lines;
    for (const KeptItem &item : kept)
        lines.append((item.gone ? u"Skipped %1: %2"_s : u"Kept %1: %2"_s).arg(item.name, item.reason));
    return lines.join(u'\n');
}

QStringList stillStoppedContainers(const QStringList &listed, const QList<ContainerListItem> &now,
                                   QList<KeptItem> &kept)
{
    QHash<QString, bool> runningByKey;
    for (const ContainerListItem &container : now) {
        const QString key = container.name.isEmpty() ? container.id : container.name;
        runningByKey.insert(key, container.state.compare(u"running"_s, Qt::CaseInsensitive) == 0);
    }
    QStringList stopped;
    for (const QString &key : listed) {
        const auto found = runningByKey.constFind(key);
        if (found == runningByKey.constEnd())
            kept.append({key, u"it no longer exists"_s, true});
        else if (*found)
            kept.append({key, u"it is running now"_s});
        else
            stopped.append(key);
    }
    return stopped;
}

} // namespace moorline
