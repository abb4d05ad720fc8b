#include "state/containers/ContainersArea.h"

#include "cli/CommandText.h"
#include "platform/Folders.h"
#include "platform/PlatformActions.h"
#include "records/ContainerReaders.h"
#include "state/containers/EntrypointScripts.h"
#include "state/run/HomePaths.h"
#include "state/window/CommandConsole.h"
#include "state/window/ListReload.h"
#include "state/window/Settings.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

QString containerKey(const ContainerListItem &container)
{
    return container.name.isEmpty() ? container.id : container.name;
}

bool isRunningContainer(const ContainerListItem &container)
{
    return container.state.compare(u"running"_s, Qt::CaseInsensitive) == 0;
}

QList<ContainerListItem> inactiveContainers(const QList<ContainerListItem> &containers)
{
    QList<ContainerListItem> inactive;
    for (const ContainerListItem &container : containers) {
        if (!isRunningContainer(container))
            inactive.append(container);
    }
    return inactive;
}

bool hasInactiveContainer(const QList<ContainerListItem> &containers)
{
    return std::any_of(containers.cbegin(), containers.cend(),
                       [](const ContainerListItem &container) { return !isRunningContainer(container); });
}

QSet<QString> runningContainerKeys(const QList<ContainerListItem> &containers)
{
    QSet<QString> running;
    for (const ContainerListItem &container : containers) {
        if (container.state.contains(u"running", Qt::CaseInsensitive))
            running.insert(containerKey(container));
    }
    return running;
}

ContainersArea::ContainersArea(AreaContext context, EntrypointScripts *scripts, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_scripts(scripts)
{
}

QCoro::Task<> ContainersArea::refreshContainers(ReloadRecording recording, RunningContainers running)
{
    QPointer<ContainersArea> self(this);
    // Before the list starts: a container made while it runs may be missing from it, and the
    // sweep must spare the script such a container's run protected meanwhile.
    const EntrypointScriptGuard::SweepMark listBegan = m_scripts->entrypointScriptGuard().sweepMark();
    const auto rows =
        co_await reloadListProperty(this, &ContainersArea::m_containers, &ContainersArea::m_containerReloads,
                                    &ContainersArea::m_listStatus, &ContainersArea::m_listPreparation,
                                    m_context, listArguments, recording, &containerListItem);
    if (!self || !rows)
        co_return;
    m_hasReadList = true;
    co_await m_scripts->removeOrphanedEntrypointScripts(*rows, listBegan);
    if (self && running == RunningContainers::Remember)
        m_context.settings->setLastRunningContainers(runningContainerKeys(*rows));
}

std::optional<ContainerListItem> ContainersArea::findContainer(const QString &key) const
{
    const QList<ContainerListItem> &list = m_containers.value();
    for (const ContainerListItem &container : list) {
        if (container.name == key)
            return container;
    }
    for (const ContainerListItem &container : list) {
        if (container.id == key)
            return container;
    }
    return std::nullopt;
}

QCoro::Task<> ContainersArea::autoStartContainers()
{
    QPointer<ContainersArea> self(this);
    Settings &settings = *m_context.settings;
    const QSet<QString> stored = settings.autoStartContainers();
    if (stored.isEmpty())
        co_return;
    // A container that was stopped while it was last seen stays stopped (its wish stays too).
    const std::optional<QSet<QString>> lastRunning = settings.lastRunningContainers();
    // Only a list the tool gave tells that a container is gone: before one was read (the
    // service is down, the list failed) every wish stays.
    const bool listKnown = m_hasReadList;
    QSet<QString> gone;
    for (const QString &key : stored) {
        const auto container = findContainer(key);
        if (!container) {
            if (listKnown)
                gone.insert(key);
            continue;
        }
        if ((lastRunning && !lastRunning->contains(key)) || container->state.toLower() == u"running")
            continue;
        const QStringList startArgs{u"start"_s, key};
        co_await m_context.console->runCommand(startArgs);
        if (!self)
            co_return;
    }
    if (gone.isEmpty())
        co_return;
    // Read again: keys added or removed while the starts ran stand; only the deleted containers go.
    m_context.settings->setAutoStartContainers(m_context.settings->autoStartContainers().subtract(gone));
}

void ContainersArea::addAutoStart(const QString &key)
{
    QSet<QString> keys = m_context.settings->autoStartContainers();
    keys.insert(key);
    m_context.settings->setAutoStartContainers(keys);
}

void ContainersArea::removeAutoStart(const QString &key)
{
    QSet<QString> keys = m_context.settings->autoStartContainers();
    if (keys.remove(key))
        m_context.settings->setAutoStartContainers(keys);
}

QCoro::Task<> ContainersArea::runThenReload(QStringList args, QString plainResult)
{
    return moorline::runThenReload(
        this, m_context.console, std::move(args),
        [this] { return refreshContainers(ReloadRecording::Silent, RunningContainers::Remember); },
        std::move(plainResult));
}

QCoro::Task<> ContainersArea::runOnContainer(QString verb, ContainerListItem container, QString plainResult)
{
    const QString key = containerKey(container);
    return runThenReload({verb, key}, plainResult.arg(key));
}

QCoro::Task<> ContainersArea::startContainer(ContainerListItem container)
{
    co_await runOnContainer(u"start"_s, std::move(container), u"Started %1"_s);
}

QCoro::Task<> ContainersArea::stopContainer(ContainerListItem container)
{
    co_await runOnContainer(u"stop"_s, std::move(container), u"Stopped %1"_s);
}

QCoro::Task<> ContainersArea::deleteContainer(ContainerListItem container)
{
    QPointer<ContainersArea> self(this);
    const QString reference = containerKey(container);
    QStringList args{u"delete"_s};
    if (isRunningContainer(container))
        args.append(u"--force"_s);
    args.append(reference);
    // The reload sweeps the scripts no remaining container mounts.
    co_await runThenReload(std::move(args), u"Deleted container "_s + reference);
    if (self)
        removeAutoStartOfDeleted({reference});
}

void ContainersArea::removeAutoStartOfDeleted(const QStringList &keys)
{
    // A delete that failed leaves the container, and its wish, in the list.
    for (const QString &key : keys) {
        if (!findContainer(key))
            removeAutoStart(key);
    }
}

void ContainersArea::openContainerFolder(const ContainerListItem &container)
{
    const QString folderKey = containerFolderKey(container);
    const QString command = u"open container folder "_s + folderKey;
    const QString data = containerDataDirectory();
    std::optional<QString> found;
    if (!data.isEmpty()) {
        for (const QString &candidate : {folderKey, container.name, container.id}) {
            // A name such as ".." or one with a slash would lead out of the containers folder.
            if (candidate.isEmpty() || candidate.contains(u'/') || candidate == u"." || candidate == u"..")
                continue;
            const QString path = data + u"/containers/"_s + candidate;
            if (QFileInfo::exists(path)) {
                found = path;
                break;
            }
        }
    }
    if (!found) {
        m_context.console->record(
            ConsoleEntry::note(command, QString(), u"Unable to resolve container folder."_s));
        return;
    }
    m_context.console->record(ConsoleEntry::note(command, *found, QString()));
    if (m_context.platform)
        m_context.platform->showInFileViewer({*found});
}

void ContainersArea::openBindMounts(const ContainerListItem &container)
{
    // Bind mounts only: a volume's source is its disk image, a tmpfs has none on the host.
    QStringList paths;
    for (const QString &source : bindMountSources(container.raw)) {
        const QString path = expandHome(source);
        if (path.startsWith(u'/'))
            paths.append(path);
    }
    const QString command = u"open bind mounts "_s + container.name;
    if (paths.isEmpty()) {
        m_context.console->record(
            ConsoleEntry::note(command, QString(), u"No host bind mounts found for this container."_s));
        return;
    }
    m_context.console->record(ConsoleEntry::note(command, paths.join(u'\n'), QString()));
    if (m_context.platform)
        m_context.platform->showInFileViewer(paths);
}

void ContainersArea::openShell(const ContainerListItem &container)
{
    const std::optional<QString> tool = m_context.runner->containerExecutableURL();
    const QStringList command = containerShellCommand(tool.value_or(u"container"_s), container.id);
    const QString label = u"container exec -it %1 sh"_s.arg(container.id);
    openInTerminal(m_context, label, command, u"Opened a terminal with a shell in %1."_s.arg(container.name));
}

void openInTerminal(const AreaContext &context, const QString &label, const QStringList &command,
                    const QString &opened)
{
    if (context.platform && context.platform->openTerminalRunning(command)) {
        context.console->record(ConsoleEntry::note(label, opened, QString()));
        return;
    }
    context.console->record(ConsoleEntry::note(
        label, QString(),
        u"No terminal emulator could be started. Run this in a terminal:\n%1"_s.arg(shellQuoted(command))));
}

QStringList containerShellCommand(const QString &toolPath, const QString &containerId)
{
    // The script runs inside the container; the container's ID is a word of its own.
    return {toolPath,
            u"exec"_s,
            u"-it"_s,
            containerId,
            u"sh"_s,
            u"-c"_s,
            u"if command -v bash >/dev/null 2>&1; then exec bash -l; fi; exec sh"_s};
}

} // namespace moorline
