#include "state/window/BatchFailures.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// The innermost cause of a coded line: `… (cause: "invalidState: "container web is running and
// can not be deleted"")` gives the container and what the tool says of it.
std::optional<BatchFailure> readCodedLine(const QString &line)
{
    static const QString causeStart = u"(cause: \""_s;
    const qsizetype at = line.lastIndexOf(causeStart);
    if (at < 0)
        return std::nullopt;
    QString message = line.mid(at + causeStart.size());
    while (message.endsWith(u'"') || message.endsWith(u')'))
        message.chop(1);
    static const QRegularExpression coded(u"^[A-Za-z]+: \"(.*)$"_s);
    if (const QRegularExpressionMatch match = coded.match(message); match.hasMatch())
        message = match.captured(1);
    static const QRegularExpression named(u"^container (?:with ID )?(\\S+) (.+)$"_s);
    if (const QRegularExpressionMatch match = named.match(message); match.hasMatch())
        return BatchFailure{match.captured(1), match.captured(2).trimmed()};
    return BatchFailure{QString(), message.trimmed()};
}

// `failed to delete one or more images: ["a", "b"]` (names missing) and `delete failed for one or
// more volumes: ["data"]` (names in use); a volume list may be written `Set([…])`.
std::optional<QList<BatchFailure>> readNameList(const QString &line)
{
    static const QRegularExpression listed(
        u"^(failed to delete|delete failed for) one or more \\w+: (.*)$"_s);
    const QRegularExpressionMatch match = listed.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QString reason = match.captured(1) == u"failed to delete"_s ? u"not found"_s : u"in use"_s;
    QList<BatchFailure> failures;
    static const QRegularExpression quoted(u"\"([^\"]+)\""_s);
    for (auto it = quoted.globalMatch(match.captured(2)); it.hasNext();)
        failures.append({it.next().captured(1), reason});
    return failures;
}

// The log line a volume that could not go leaves before the summary:
// `failed to delete volume: ["error": invalidArgument: "volume 'data' is currently in use …", "id": data]`.
std::optional<BatchFailure> readDeleteLogLine(const QString &line)
{
    static const QRegularExpression logged(u"^failed to delete \\w+: \\[(.*)\\]$"_s);
    const QRegularExpressionMatch match = logged.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QString fields = match.captured(1);
    static const QRegularExpression id(u"\"id\": \"?([^\",\\]\\s]+)"_s);
    const QRegularExpressionMatch named = id.match(fields);
    if (!named.hasMatch())
        return std::nullopt;
    static const QRegularExpression error(u"\"error\": (?:\\w+: )?\"(.*?)\"(?:, \"id\"|$)"_s);
    const QRegularExpressionMatch why = error.match(fields);
    QString reason = why.hasMatch() ? why.captured(1) : u"could not be deleted"_s;
    if (reason.contains(u"in use"_s))
        reason = u"in use"_s;
    return BatchFailure{named.captured(1), reason};
}

std::optional<BatchFailure> readBuiltinLine(const QString &line)
{
    static const QRegularExpression builtin(u"^cannot delete a builtin (\\w+): (\\S+)$"_s);
    const QRegularExpressionMatch match = builtin.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return BatchFailure{match.captured(2), u"built-in "_s + match.captured(1)};
}

QList<BatchFailure> readLine(const QString &line)
{
    if (std::optional<QList<BatchFailure>> names = readNameList(line))
        return *names;
    if (std::optional<BatchFailure> logged = readDeleteLogLine(line))
        return {*logged};
    if (std::optional<BatchFailure> builtin = readBuiltinLine(line))
        return {*builtin};
    if (std::optional<BatchFailure> coded = readCodedLine(line))
        return {*coded};
    return {BatchFailure{QString(), line}};
}

} // namespace

QList<BatchFailure> readBatchFailures(const QString &stderrText)
{
    QList<BatchFailure> failures;
    QSet<QString> seen;
    const QStringList lines = stderrText.split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        while (line.startsWith(u"Error: "_s))
            line = line.mid(7).trimmed();
        if (line.isEmpty() || line.startsWith(u"Reclaimed "_s))
            continue;
        for (const BatchFailure &failure : readLine(line)) {
            if (!failure.name.isEmpty() && seen.contains(failure.name))
                continue;
            if (!failure.name.isEmpty())
                seen.insert(failure.name);
            failures.append(failure);
        }
    }
    return failures;
}

QString batchFailureMessage(const QString &verb, const QList<BatchFailure> &failures)
{
    if (failures.isEmpty())
        return {};
    QStringList parts;
    for (const BatchFailure &failure : failures) {
        if (failure.name.isEmpty())
            return {};
        parts.append(failure.reason.isEmpty() ? failure.name
                                              : failure.name + u" ("_s + failure.reason + u')');
    }
    return u"Could not %1: "_s.arg(verb) + parts.join(u", "_s);
}

QList<BatchFailure> namingUsers(QList<BatchFailure> failures, const UsersOfName &usersOf)
{
    if (!usersOf)
        return failures;
    for (BatchFailure &failure : failures) {
        if (failure.name.isEmpty() || !failure.reason.contains(u"in use"_s))
            continue;
        if (const QStringList users = usersOf(failure.name); !users.isEmpty())
            failure.reason = u"used by "_s + users.join(u", "_s);
    }
    return failures;
}

} // namespace moorline
