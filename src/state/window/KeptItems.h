#pragma once

#include "records/ListRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace moorline {

// An item a deletion by name left alone although its confirmation listed it, because the
// lists read just before the run say it no longer fits, and why ("it is running now").
struct KeptItem {
    QString name;
    QString reason;
    bool gone = false; // deleted meanwhile: nothing was kept, there was nothing left to delete

    friend bool operator==(const KeptItem &, const KeptItem &) = default;
};

// "Kept db: it is running now" ("Skipped db: it no longer exists" for one gone), one line per
// item; empty for none.
QString keptItemsText(const QList<KeptItem> &kept);

// Of the containers listed by their keys (the name, or the id when the name is empty) as not
// running, those the list read now still shows not running, in the listed order; the others
// are added to `kept`: running now, or gone.
QStringList stillStoppedContainers(const QStringList &listed, const QList<ContainerListItem> &now,
                                   QList<KeptItem> &kept);

} // namespace moorline
