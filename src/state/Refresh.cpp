// List reloads, the combined reload and the staggered first load.
#include "state/ContainerViewModel.h"

#include "cli/ContainerCLI.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QStringList containerListArgs{u"list"_s, u"--all"_s, u"--format"_s, u"json"_s};
const QStringList imageListArgs{u"image"_s, u"list"_s, u"--format"_s, u"json"_s};
const QStringList volumeListArgs{u"volume"_s, u"list"_s, u"--format"_s, u"json"_s};
const QStringList networkListArgs{u"network"_s, u"list"_s, u"--format"_s, u"json"_s};

// The rows built from one list output, and whether they equal the list they will replace.
template <typename Record> struct BuiltRows {
    std::optional<QList<Record>> rows;
    bool sameAsBasis = false;
};

// Decodes list output, builds its rows and compares them with the current list, all off
// the main thread. A plain function (not a coroutine) so its inputs are copied into the
// job before anything suspends; the result lands in `out`, not in the future, so no
// copy of the rows is left behind in the future's result store.
template <typename Record>
QFuture<void> buildRowsInBackground(std::shared_ptr<BuiltRows<Record>> out, const QString &text,
                                    Record (*builder)(const JSONObject &), const QList<Record> &basis)
{
    return QtConcurrent::run([out, text, builder, basis] {
        const auto objects = parseJSONObjectArray(text.toUtf8());
        if (!objects)
            return;
        QList<Record> rows;
        rows.reserve(objects->size());
        for (const JSONObject &object : *objects)
            rows.append(builder(object));
        out->sameAsBasis = rows == basis;
        out->rows = std::move(rows);
    });
}

// Freeing thousands of rows with their JSON takes milliseconds: large lists that are
// no longer needed are dropped on a worker thread.
template <typename... Lists> void releaseInBackground(Lists &&...lists)
{
    if ((... + lists.size()) < 64)
        return;
    QThreadPool::globalInstance()->start([... held = std::move(lists)]() mutable { ((held = {}), ...); });
}

QString containerKey(const ContainerListItem &container)
{
    return container.name.isEmpty() ? container.id : container.name;
}

// Runs a step after a delay unless the view model is gone by then.
QCoro::Task<> afterDelay(QPointer<ContainerViewModel> model, std::chrono::milliseconds delay,
                         std::function<QCoro::Task<>(ContainerViewModel &)> step)
{
    co_await model->services().clock->sleep(delay);
    if (model)
        co_await step(*model);
}

} // namespace

// Runs a list command, records it when asked, and replaces the list with the rows built
// from its output. Gives the new rows, or none when the command failed or did not print
// a JSON array (the list then stays as it was).
template <typename Record>
QCoro::Task<std::optional<QList<Record>>>
ContainerViewModel::reloadList(QList<Record> ContainerViewModel::*list, void (ContainerViewModel::*changed)(),
                               QStringList args, QString commandText, bool recordOutput,
                               Record (*builder)(const JSONObject &))
{
    QPointer<ContainerViewModel> self(this);
    const CLIResult result = co_await ContainerCLI::shared().run(args);
    if (!self)
        co_return std::nullopt;
    if (recordOutput) {
        setLastCommand(commandText);
        setLastOutput(prettyPrintedOutput(result.stdout));
        setLastError(errorMessage(result.exitCode, result.stderr));
        appendLogEntry(commandText, m_lastOutput, result.stderr);
    }
    if (result.exitCode != 0)
        co_return std::nullopt;

    QList<Record> basis = this->*list;
    const auto built = std::make_shared<BuiltRows<Record>>();
    co_await buildRowsInBackground(built, result.stdout, builder, basis);
    if (!self || !built->rows)
        co_return std::nullopt;

    QList<Record> &current = this->*list;
    // The comparison made off the main thread holds while the list is still the one compared.
    const bool unchanged = current.isSharedWith(basis) ? built->sameAsBasis : current == *built->rows;
    if (unchanged) {
        releaseInBackground(std::move(*built->rows), std::move(basis));
        co_return QList<Record>(current); // a copy: g++ 12 moves from a returned reference
    }
    QList<Record> previous = std::exchange(current, *built->rows);
    releaseInBackground(std::move(previous), std::move(basis));
    Q_EMIT(this->*changed)();
    co_return QList<Record>(current);
}

QCoro::Task<> ContainerViewModel::refreshContainers(bool recordOutput, bool rememberRunning)
{
    QPointer<ContainerViewModel> self(this);
    const auto rows = co_await reloadList(
        &ContainerViewModel::m_containers, &ContainerViewModel::containersChanged, containerListArgs,
        u"container list --all --format json"_s, recordOutput, &containerListItem);
    if (!self || !rows)
        co_return;
    co_await removeOrphanedEntrypointScripts(*rows);
    if (self && rememberRunning)
        rememberRunningContainers(*rows);
}

QCoro::Task<> ContainerViewModel::refreshImages(bool recordOutput)
{
    co_await reloadList(&ContainerViewModel::m_images, &ContainerViewModel::imagesChanged, imageListArgs,
                        u"container image list --format json"_s, recordOutput, &imageListItem);
}

QCoro::Task<> ContainerViewModel::refreshVolumes(bool recordOutput)
{
    co_await reloadList(&ContainerViewModel::m_volumes, &ContainerViewModel::volumesChanged, volumeListArgs,
                        u"container volume list --format json"_s, recordOutput, &volumeListItem);
}

QCoro::Task<> ContainerViewModel::refreshNetworks(bool recordOutput)
{
    co_await reloadList(&ContainerViewModel::m_networks, &ContainerViewModel::networksChanged,
                        networkListArgs, u"container network list --format json"_s, recordOutput,
                        &networkListItem);
}

void ContainerViewModel::rememberRunningContainers(const QList<ContainerListItem> &containers)
{
    QSet<QString> running;
    for (const ContainerListItem &container : containers) {
        if (container.state.toLower().contains(u"running"))
            running.insert(containerKey(container));
    }
    m_settings.setLastRunningContainers(running);
}

QCoro::Task<> ContainerViewModel::refreshAll()
{
    QPointer<ContainerViewModel> self(this);
    setIsLoading(true);
    co_await checkServiceStatus();
    if (self)
        co_await refreshContainers(false, true);
    if (self)
        co_await refreshImages(false);
    if (self)
        co_await refreshVolumes(false);
    if (self)
        co_await refreshNetworks(false);
    if (!self)
        co_return;
    refreshSnapshots();
    setIsLoading(false);
}

QCoro::Task<> ContainerViewModel::initialLoad()
{
    QPointer<ContainerViewModel> self(this);
    co_await m_services.clock->sleep(150ms);
    if (!self)
        co_return;
    if (!ContainerCLI::containerExecutableURL()) {
        setShowInstallPrompt(true);
        co_return;
    }
    // Started without waiting: each begins its delay now and overlaps the others.
    afterDelay(self, 200ms, [](ContainerViewModel &model) { return model.checkServiceStatus(); });
    co_await refreshContainers(false, false);
    if (!self)
        co_return;
    afterDelay(self, 350ms, [](ContainerViewModel &model) -> QCoro::Task<> {
        QPointer<ContainerViewModel> guard(&model);
        co_await model.autoStartContainers();
        if (guard)
            co_await model.refreshContainers(false, true);
    });
    afterDelay(self, 300ms, [](ContainerViewModel &model) { return model.refreshImages(false); });
    afterDelay(self, 450ms, [](ContainerViewModel &model) { return model.refreshVolumes(false); });
    afterDelay(self, 600ms, [](ContainerViewModel &model) { return model.refreshNetworks(false); });
}

QCoro::Task<> ContainerViewModel::autoStartContainers()
{
    QPointer<ContainerViewModel> self(this);
    QSet<QString> wanted = m_settings.autoStartContainers();
    if (wanted.isEmpty())
        co_return;
    if (const auto lastRunning = m_settings.lastRunningContainers())
        wanted.intersect(*lastRunning);

    QSet<QString> kept;
    for (const QString &key : std::as_const(wanted)) {
        const auto byName = std::find_if(m_containers.cbegin(), m_containers.cend(),
                                         [&key](const ContainerListItem &c) { return c.name == key; });
        const auto found = byName != m_containers.cend()
                               ? byName
                               : std::find_if(m_containers.cbegin(), m_containers.cend(),
                                              [&key](const ContainerListItem &c) { return c.id == key; });
        if (found == m_containers.cend())
            continue;
        kept.insert(key);
        if (found->state.toLower() == u"running")
            continue;
        const QStringList startArgs{u"start"_s, key};
        co_await runCommand(startArgs, u"container start "_s + key);
        if (!self)
            co_return;
    }
    m_settings.setAutoStartContainers(kept);
}

void ContainerViewModel::addAutoStart(const QString &key)
{
    QSet<QString> keys = m_settings.autoStartContainers();
    keys.insert(key);
    m_settings.setAutoStartContainers(keys);
}

void ContainerViewModel::removeAutoStart(const QString &key)
{
    QSet<QString> keys = m_settings.autoStartContainers();
    if (keys.remove(key))
        m_settings.setAutoStartContainers(keys);
}

} // namespace moorline
