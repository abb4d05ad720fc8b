#include "state/containers/ContainersArea.h"

#include "platform/Folders.h"
#include "platform/PlatformActions.h"
#include "records/ContainerReaders.h"
#include "state/window/CommandConsole.h"
#include "state/containers/EntrypointScripts.h"
#include "state/window/ListReload.h"
#include "state/run/RunArguments.h"
#include "state/window/Settings.h"

#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const ListCommand containerListCommand{{u"list"_s, u"--all"_s, u"--format"_s, u"json"_s},
                                       u"container list --all --format json"_s};

} // namespace

QString containerKey(const ContainerListItem &container)
{
    return container.name.isEmpty() ? container.id : container.name;
}

QSet<QString> runningContainerKeys(const QList<ContainerListItem> &containers)
{
    QSet<QString> running;
    for (const ContainerListItem &container : containers) {
        if (container.state.toLower().contains(u"running"))
            running.insert(containerKey(container));
    }
    return running;
}

ContainersArea::ContainersArea(AreaContext context, EntrypointScripts *scripts, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_scripts(scripts)
{
}

QCoro::Task<> ContainersArea::refreshContainers(bool recordOutput, bool rememberRunning)
{
    QPointer<ContainersArea> self(this);
    const auto rows = co_await reloadListProperty(this, &ContainersArea::m_containers, m_context,
                                                  containerListCommand, recordOutput, &containerListItem);
    if (!self || !rows)
        co_return;
    co_await m_scripts->removeOrphanedEntrypointScripts(*rows);
    if (self && rememberRunning)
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
    QSet<QString> wanted = stored;
    if (wanted.isEmpty())
        co_return;
    if (const auto lastRunning = settings.lastRunningContainers())
        wanted.intersect(*lastRunning);

    QSet<QString> kept;
    for (const QString &key : std::as_const(wanted)) {
        const auto container = findContainer(key);
        if (!container)
            continue;
        kept.insert(key);
        if (container->state.toLower() == u"running")
            continue;
        const QStringList startArgs{u"start"_s, key};
        co_await m_context.console->runCommand(startArgs, u"container start "_s + key);
        if (!self)
            co_return;
    }
    // Read again: keys added or removed while the starts ran stand; only what this run dropped goes.
    QSet<QString> keys = m_context.settings->autoStartContainers();
    keys.subtract(QSet<QString>(stored).subtract(kept));
    m_context.settings->setAutoStartContainers(keys);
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

QCoro::Task<> ContainersArea::runOnContainer(QString verb, ContainerListItem container)
{
    QPointer<ContainersArea> self(this);
    const QString reference = containerKey(container);
    const QStringList args{verb, reference};
    co_await m_context.console->runCommand(args, u"container "_s + verb + u' ' + reference);
    if (self)
        co_await refreshContainers(false, true);
}

QCoro::Task<> ContainersArea::startContainer(ContainerListItem container)
{
    co_await runOnContainer(u"start"_s, std::move(container));
}

QCoro::Task<> ContainersArea::stopContainer(ContainerListItem container)
{
    co_await runOnContainer(u"stop"_s, std::move(container));
}

QCoro::Task<> ContainersArea::deleteContainer(ContainerListItem container)
{
    QPointer<ContainersArea> self(this);
    const QString reference = containerKey(container);
    // The reload sweeps the scripts no remaining container mounts.
    co_await runOnContainer(u"delete"_s, std::move(container));
    if (self)
        removeAutoStart(reference);
}

QCoro::Task<> ContainersArea::pruneContainers()
{
    QPointer<ContainersArea> self(this);
    const QStringList args{u"prune"_s};
    co_await m_context.console->runCommand(args, u"container prune"_s);
    if (self)
        co_await refreshContainers(false, true);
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
        m_context.console->recordNote(command, QString(), u"Unable to resolve container folder."_s);
        return;
    }
    m_context.console->recordNote(command, *found, QString());
    if (m_context.platform)
        m_context.platform->showInFileViewer({*found});
}

void ContainersArea::openBindMounts(const ContainerListItem &container)
{
    QStringList paths;
    for (const RunVolumeMapping &mount : containerMounts(container.raw)) {
        if (mount.hostPath.startsWith(u'/') || mount.hostPath.startsWith(u'~'))
            paths.append(expandHome(mount.hostPath));
    }
    const QString command = u"open bind mounts "_s + container.name;
    if (paths.isEmpty()) {
        m_context.console->recordNote(command, QString(), u"No host bind mounts found for this container."_s);
        return;
    }
    m_context.console->recordNote(command, paths.join(u'\n'), QString());
    if (m_context.platform)
        m_context.platform->showInFileViewer(paths);
}

} // namespace moorline
