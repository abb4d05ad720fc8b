#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

namespace moorline {

// One recorded run in the command log.
struct LogEntry {
    QUuid id;
    QDateTime timestamp;
    QString command;
    QString output; // as shown in the console
    QString error;  // the standard error text, not the friendly message

    friend bool operator==(const LogEntry &, const LogEntry &) = default;
};

} // namespace moorline

Q_DECLARE_METATYPE(moorline::LogEntry)
