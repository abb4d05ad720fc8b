#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

namespace moorline {

// How a logged step ended.
struct LogStatus {
    enum Kind { Succeeded, Failed, Cancelled, TimedOut };
    Kind kind = Succeeded;
    std::optional<qint32> exitCode = std::nullopt; // a tool run's, when it exited on its own

    bool succeeded() const { return kind == Succeeded; }
    friend bool operator==(const LogStatus &, const LogStatus &) = default;
};

// One recorded run in the command log.
struct LogEntry {
    QUuid id;
    QDateTime timestamp;
    QString command;
    QString output; // as shown in the console
    QString error;  // the standard error text, not the friendly message
    LogStatus status;

    friend bool operator==(const LogEntry &, const LogEntry &) = default;
};

} // namespace moorline

Q_DECLARE_METATYPE(moorline::LogEntry)
