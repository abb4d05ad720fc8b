#pragma once

#include "records/SnapshotItem.h"

#include <QFileInfo>
#include <QHash>
#include <QList>

#include <optional>

namespace moorline {

// A snapshot row for a folder entry; none for entries that are not directories (or are
// symbolic links).
std::optional<SnapshotItem> snapshotItem(const QFileInfo &entry);
// The snapshot folders of a folder (hidden ones skipped), newest first, sizes not yet measured.
QList<SnapshotItem> listSnapshotFolder(const QString &folder);
// Total file sizes below each item's folder as display text, keyed by id. Runs off the main thread.
QHash<QString, QString> snapshotSizes(const QList<SnapshotItem> &items);
// The rows with the sizes of a measurement applied by id; rows it does not know keep theirs.
QList<SnapshotItem> withMeasuredSizes(QList<SnapshotItem> rows, const QHash<QString, QString> &sizes);
// The rows with the image names of snapshotImageNames applied by folder name; others name none.
QList<SnapshotItem> withImageNames(QList<SnapshotItem> rows, const QHash<QString, QString> &images);

} // namespace moorline
