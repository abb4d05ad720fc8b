#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace moorline {

// One folder of the container tool's snapshot folder.
struct SnapshotItem {
    QString id;   // the folder's name; row identity and key for size updates
    QString name; // the folder's name
    QDateTime modifiedAt;
    QString path;
    QString size = placeholderSize; // display text; the placeholder until measured
    QString image; // the image the tool's data says the snapshot is of; empty when it says none

    static inline const QString placeholderSize = QStringLiteral("\u2014");

    friend bool operator==(const SnapshotItem &, const SnapshotItem &) = default;
};

} // namespace moorline

Q_DECLARE_METATYPE(moorline::SnapshotItem)
