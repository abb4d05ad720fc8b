#include "state/volumes/OwnershipProbes.h"

#include "state/run/PermissionRemedy.h"
#include "json/JSONReaders.h"

using namespace Qt::StringLiterals;

namespace moorline {

QCoro::Task<std::optional<OwnerIds>> containerIds(std::shared_ptr<ToolRunner> runner, QString reference)
{
    if (reference.isEmpty())
        co_return std::nullopt;
    const QStringList args{u"exec"_s, reference, u"id"_s};
    const CLIResult result = co_await runner->run(args);
    if (result.exitCode != 0)
        co_return std::nullopt;
    co_return parseIdOutput(result.stdout);
}

QCoro::Task<std::optional<qint64>> wwwDataId(std::shared_ptr<ToolRunner> runner, QString reference,
                                             QString option)
{
    const QStringList args{u"exec"_s, reference, u"sh"_s, u"-lc"_s,
                           u"id "_s + option + u" www-data 2>/dev/null"_s};
    const CLIResult result = co_await runner->run(args);
    if (result.exitCode != 0)
        co_return std::nullopt;
    co_return signedInteger(result.stdout.trimmed());
}

QCoro::Task<OwnerIds> preferredOwnerIds(std::shared_ptr<ToolRunner> runner, QString reference, OwnerIds ids)
{
    if (ids.uid != 0)
        co_return ids;
    const QStringList statArgs{u"exec"_s, reference, u"sh"_s, u"-lc"_s, webRootOwnerCommand};
    const CLIResult stat = co_await runner->run(statArgs);
    if (stat.exitCode == 0) {
        if (const auto owner = parseOwnerPair(stat.stdout.trimmed()))
            co_return *owner;
    }
    const QString uidOption = u"-u"_s;
    const QString gidOption = u"-g"_s;
    const auto uid = co_await wwwDataId(runner, reference, uidOption);
    const auto gid = co_await wwwDataId(runner, reference, gidOption);
    if (uid && gid)
        co_return OwnerIds{*uid, *gid};
    co_return OwnerIds{0, ids.gid};
}

QCoro::Task<std::optional<QString>> permissionRemedyAfterRun(std::shared_ptr<ToolRunner> runner,
                                                             QString runMessage, QString containerName,
                                                             QStringList hostPaths)
{
    bool found = isPermissionProblem(runMessage);
    if (!found && !containerName.isEmpty()) {
        const QStringList logArgs{u"logs"_s, containerName};
        const CLIResult logs = co_await runner->run(logArgs);
        found = logs.exitCode == 0 && isPermissionProblem(logs.stdout);
    }
    if (!found)
        co_return std::nullopt;
    const auto ids = co_await containerIds(runner, containerName);
    co_return permissionRemedy(ids, hostPaths);
}

} // namespace moorline
