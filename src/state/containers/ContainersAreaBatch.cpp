// What the containers tab does to several selected containers at once.

#include "state/containers/ContainersArea.h"

#include "cli/ToolCommand.h"
#include "state/window/BatchFailures.h"
#include "state/window/CommandConsole.h"
#include "state/window/ErrorMessage.h"
#include "state/window/ListReload.h"

#include <QPointer>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QStringList keysOf(const QList<ContainerListItem> &containers)
{
    QStringList keys;
    for (const ContainerListItem &container : containers)
        keys.append(containerKey(container));
    return keys;
}

// The silent reload after an action, remembering the running containers.
std::function<QCoro::Task<>()> reloadAfterwards(ContainersArea *containers)
{
    return [containers] {
        return containers->refreshContainers(ReloadRecording::Silent, RunningContainers::Remember);
    };
}

// Why one `start` failed, in the tool's words without "Error: ".
QString startFailureReason(const CLIResult &result)
{
    const QList<BatchFailure> read = readBatchFailures(result.stderr);
    return read.isEmpty() ? u"exit code %1"_s.arg(result.exitCode) : read.first().reason;
}

// The starts taken together: their command lines, what they printed, and either the message
// naming the containers that failed or, when the service was down, the usual message.
struct StartRuns {
    QStringList commands;
    QStringList output;
    QStringList rawErrors;
    QList<BatchFailure> failures;
    QString serviceDownMessage;

    void add(const QStringList &args, const QString &key, const CLIResult &result)
    {
        commands.append(toolCommandText(args));
        if (!result.stdout.trimmed().isEmpty())
            output.append(result.stdout.trimmed());
        if (!result.stderr.trimmed().isEmpty())
            rawErrors.append(result.stderr.trimmed());
        if (result.exitCode == 0)
            return;
        failures.append({key, startFailureReason(result)});
        if (isServiceDownError(result.exitCode, result.stderr))
            serviceDownMessage = errorMessage(result.exitCode, result.stderr);
    }

    ConsoleEntry entry() const
    {
        const QString shown =
            !serviceDownMessage.isEmpty() ? serviceDownMessage : batchFailureMessage(u"start"_s, failures);
        return {commands.join(u"; "_s), output.join(u'\n'), rawErrors.join(u'\n'), shown};
    }
};

} // namespace

QCoro::Task<> ContainersArea::startContainers(QList<ContainerListItem> containers)
{
    if (containers.size() == 1) {
        co_await startContainer(containers.first());
        co_return;
    }
    QPointer<ContainersArea> self(this);
    const auto runner = m_context.runner;
    StartRuns runs;
    for (const QString &key : keysOf(containers)) {
        const QStringList args{u"start"_s, key};
        const CLIResult result = co_await runner->run(args);
        runs.add(args, key, result);
    }
    if (!self)
        co_return;
    m_context.console->record(runs.entry());
    if (runs.failures.isEmpty()) {
        const ConsoleEntry started{std::nullopt, u"Started "_s + keysOf(containers).join(u", "_s)};
        m_context.console->show(started);
    }
    co_await refreshContainers(ReloadRecording::Silent, RunningContainers::Remember);
}

QCoro::Task<> ContainersArea::stopContainers(QList<ContainerListItem> containers)
{
    if (containers.size() == 1) {
        co_await stopContainer(containers.first());
        co_return;
    }
    // Named locals: g++ 12 destroys temporaries inside a co_await expression twice.
    const QStringList keys = keysOf(containers);
    QStringList args = QStringList{u"stop"_s} + keys;
    std::function<QCoro::Task<>()> reload = reloadAfterwards(this);
    QString verb = u"stop"_s;
    QString plainResult = u"Stopped "_s + keys.join(u", "_s);
    co_await runBatchThenReload(this, m_context.console, std::move(args), std::move(verb), std::move(reload),
                                std::move(plainResult));
}

QCoro::Task<> ContainersArea::deleteContainers(QList<ContainerListItem> containers)
{
    if (containers.size() == 1) {
        co_await deleteContainer(containers.first());
        co_return;
    }
    QPointer<ContainersArea> self(this);
    const QStringList keys = keysOf(containers);
    QStringList args{u"delete"_s};
    if (std::any_of(containers.begin(), containers.end(), isRunningContainer))
        args.append(u"--force"_s);
    args.append(keys);
    // The reload sweeps the scripts no remaining container mounts.
    std::function<QCoro::Task<>()> reload = reloadAfterwards(this);
    QString verb = u"delete"_s;
    QString plainResult = u"Deleted containers "_s + keys.join(u", "_s);
    co_await runBatchThenReload(this, m_context.console, std::move(args), std::move(verb), std::move(reload),
                                std::move(plainResult));
    if (!self)
        co_return;
    removeAutoStartOfDeleted(keys);
}

QCoro::Task<> ContainersArea::cleanUpInactive(QList<ContainerListItem> listed)
{
    QPointer<ContainersArea> self(this);
    const QString label = u"clean up inactive containers"_s;
    // Read again: a container started since the confirmation opened stays, and one stopped
    // since the list was read was never listed, so it stays too (a prune would take it).
    const QList<ContainerListItem> noBasis;
    const auto now = co_await runListCommand(m_context, listArguments, ReloadRecording::Silent,
                                             &containerListItem, noBasis);
    if (!self || !now)
        co_return;
    if (!now->rows) {
        m_context.console->record(
            listReadFailure(listArguments, now->exitCode, now->errorText, u"Nothing was deleted."_s));
        co_return;
    }
    QList<KeptItem> kept;
    const QStringList keys = stillStoppedContainers(keysOf(listed), *now->rows, kept);
    if (keys.isEmpty()) {
        reportKeptItems(*m_context.console, label, kept, false);
        co_await refreshContainers(ReloadRecording::Silent, RunningContainers::Remember);
        co_return;
    }
    QStringList args = QStringList{u"delete"_s} + keys;
    std::function<QCoro::Task<>()> reload = reloadAfterwards(this);
    QString verb = u"delete"_s;
    QString plainResult =
        (keys.size() == 1 ? u"Deleted container "_s : u"Deleted containers "_s) + keys.join(u", "_s);
    co_await runBatchThenReload(this, m_context.console, std::move(args), std::move(verb), std::move(reload),
                                std::move(plainResult));
    if (self)
        reportKeptItems(*m_context.console, label, kept, true);
}

} // namespace moorline
