/*
 * Keeps the container list and starts chosen containers again. A refresh reloads the list, then
 * sweeps leftover entrypoint scripts against the fresh rows, and finally may store which
 * containers are running. Auto-start works from that stored set and the loaded list, so a refresh
 * has to come first. Settings identify a container by its name, or by its id if it has none, and
 * findContainer turns such a key back into a row.
 */
#include "state/ContainersArea.h"

#include "state/CommandConsole.h"
#include "state/EntrypointScripts.h"
#include "state/ListReload.h"
#include "state/Settings.h"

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
    // Without rows this ends here, so the sweep cannot take a missing list for an empty one and
    // delete scripts in use.
    if (!self || !rows)
        co_return;
    co_await m_scripts->removeOrphanedEntrypointScripts(*rows);
    if (self && rememberRunning)
        m_context.settings->setLastRunningContainers(runningContainerKeys(*rows));
}

std::optional<ContainerListItem> ContainersArea::findContainer(const QString &key) const
{
    // Names are searched through the whole list before ids, so a container named like another
    // one's id wins.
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
    QSet<QString> wanted = settings.autoStartContainers();
    if (wanted.isEmpty())
        co_return;
    if (const auto lastRunning = settings.lastRunningContainers())
        wanted.intersect(*lastRunning);

    // A key without a container is left out of kept and so drops from the saved set; one already
    // running stays in it but is not started.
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
        // This object may be gone after the wait; the saved set then stays as it was.
        if (!self)
            co_return;
    }
    m_context.settings->setAutoStartContainers(kept);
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
    // Saves only if the key was present, which spares a needless write.
    if (keys.remove(key))
        m_context.settings->setAutoStartContainers(keys);
}

} // namespace moorline
