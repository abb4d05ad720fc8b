#include "state/snapshots/SnapshotListing.h"

#include "records/ListRecords.h"

#include <QDir>
#include <QDirIterator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

std::optional<SnapshotItem> snapshotItem(const QFileInfo &entry)
{
    // A link is not a folder, whatever it points at.
    if (!entry.exists() || !entry.isDir() || entry.isSymLink())
        return std::nullopt;
    const QDateTime modified = entry.lastModified();
    return SnapshotItem{entry.fileName(),
                        entry.fileName(),
                        modified.isValid() ? modified : QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
                        entry.filePath(),
                        SnapshotItem::placeholderSize,
                        QString()};
}

QHash<QString, QString> snapshotSizes(const QList<SnapshotItem> &items)
{
    QHash<QString, QString> sizes;
    for (const SnapshotItem &item : items) {
        double total = 0;
        QDirIterator it(item.path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            if (info.isFile() && !info.isSymLink())
                total += static_cast<double>(info.size());
        }
        sizes.insert(item.id, formatByteSize(total));
    }
    return sizes;
}

QList<SnapshotItem> listSnapshotFolder(const QString &folder)
{
    QList<SnapshotItem> items;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return items;
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort)) {
        if (auto item = snapshotItem(entry))
            items.append(*item);
    }
    std::stable_sort(items.begin(), items.end(), [](const SnapshotItem &a, const SnapshotItem &b) {
        return a.modifiedAt > b.modifiedAt;
    });
    return items;
}

QList<SnapshotItem> withMeasuredSizes(QList<SnapshotItem> rows, const QHash<QString, QString> &sizes)
{
    for (SnapshotItem &row : rows) {
        const auto it = sizes.constFind(row.id);
        if (it != sizes.constEnd())
            row.size = it.value();
    }
    return rows;
}

QList<SnapshotItem> withImageNames(QList<SnapshotItem> rows, const QHash<QString, QString> &images)
{
    for (SnapshotItem &row : rows)
        row.image = images.value(row.name);
    return rows;
}

} // namespace moorline
