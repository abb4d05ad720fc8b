#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace moorline {

// One name a command over several names could not act on, and why, in the tool's words.
struct BatchFailure {
    QString name; // empty when the line names nothing the reader recognises
    QString reason;

    friend bool operator==(const BatchFailure &, const BatchFailure &) = default;
};

// The failures a command over several names (`stop a b`, `delete a b`, `image delete`, `volume
// delete`, `network delete`) wrote to its standard error: the coded lines with nested quotes
// (`internalError: "failed to delete container" (cause: "invalidState: "container web is running
// and can not be deleted"")`), the lists of missing or busy names (`failed to delete one or more
// images: ["x"]`, `delete failed for one or more volumes: ["data"]`) and the volume log lines
// that say why. One entry per name, in the order the text first names it; any text is read
// without failing.
QList<BatchFailure> readBatchFailures(const QString &stderrText);

// "Could not delete: a (reason), b (reason)" for the failures, `verb` naming the action; empty
// when there is none, or when a failure names nothing the reader recognises (the tool's own
// message is clearer then: the service being down, for instance).
QString batchFailureMessage(const QString &verb, const QList<BatchFailure> &failures);

// The containers that use a name, as the window's lists know them.
using UsersOfName = std::function<QStringList(const QString &name)>;
// The failures the tool put down to a name being in use, with the containers that use it
// ("used by web, db") where `usersOf` knows them; the others as they were.
QList<BatchFailure> namingUsers(QList<BatchFailure> failures, const UsersOfName &usersOf);

} // namespace moorline
