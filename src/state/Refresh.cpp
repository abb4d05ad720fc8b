// List reloads, the combined reload and the staggered first load.
#include "state/ContainerViewModel.h"

#include "cli/ContainerCLI.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <functional>

using namespace std::chrono_literals;

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QStringList containerListArgs{u"list"_s, u"--all"_s, u"--format"_s, u"json"_s};
const QStringList imageListArgs{u"image"_s, u"list"_s, u"--format"_s, u"json"_s};
const QStringList volumeListArgs{u"volume"_s, u"list"_s, u"--format"_s, u"json"_s};
const QStringList networkListArgs{u"network"_s, u"list"_s, u"--format"_s, u"json"_s};

// Decodes list output and builds its records off the main thread. A plain function
// (not a coroutine) so the text is copied into the job before anything suspends.
template <typename Record>
QFuture<std::optional<QList<Record>>> buildRecordsInBackground(const QString &text,
                                                              Record (*builder)(const JSONObject &))
{
    return QtConcurrent::run([text, builder]() -> std::optional<QList<Record>> {
        const auto objects = parseJSONObjectArray(text.toUtf8());
        if (!objects)
            return std::nullopt;
        QList<Record> records;
        records.reserve(objects->size());
        for (const JSONObject &object : *objects)
            records.append(builder(object));
        return records;
    });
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

// Runs a list command, records it when asked, and gives the built records, or none
// when the command failed or did not print a JSON array.
template <typename Record>
static QCoro::Task<std::optional<QList<Record>>> reloadRecords(ContainerViewModel *model, QStringList args,
                                                               QString commandText, bool recordOutput,
                                                               Record (*builder)(const JSONObject &))
{
    QPointer<ContainerViewModel> self(model);
    const CLIResult result = co_await ContainerCLI::shared().run(args);
    if (!self)
        co_return std::nullopt;
    if (recordOutput) {
        self->setLastCommand(commandText);
        self->setLastOutput(prettyPrintedOutput(result.stdout));
        self->setLastError(ContainerViewModel::errorMessage(result.exitCode, result.stderr));
        self->appendLogEntry(commandText, self->lastOutput(), result.stderr);
    }
    if (result.exitCode != 0)
        co_return std::nullopt;
    auto records = co_await buildRecordsInBackground(result.stdout, builder);
    if (!self)
        co_return std::nullopt;
    co_return records;
}

QCoro::Task<> ContainerViewModel::refreshContainers(bool recordOutput, bool rememberRunning)
{
    QPointer<ContainerViewModel> self(this);
    const auto records = co_await reloadRecords(
        this, containerListArgs,
        u"container list --all --format json"_s, recordOutput, &containerListItem);
    if (!self || !records)
        co_return;
    setContainers(*records);
    co_await removeOrphanedEntrypointScripts(*records);
    if (self && rememberRunning)
        rememberRunningContainers(*records);
}

QCoro::Task<> ContainerViewModel::refreshImages(bool recordOutput)
{
    QPointer<ContainerViewModel> self(this);
    const auto records = co_await reloadRecords(
        this, imageListArgs,
        u"container image list --format json"_s, recordOutput, &imageListItem);
    if (self && records)
        setImages(*records);
}

QCoro::Task<> ContainerViewModel::refreshVolumes(bool recordOutput)
{
    QPointer<ContainerViewModel> self(this);
    const auto records = co_await reloadRecords(
        this, volumeListArgs,
        u"container volume list --format json"_s, recordOutput, &volumeListItem);
    if (self && records)
        setVolumes(*records);
}

QCoro::Task<> ContainerViewModel::refreshNetworks(bool recordOutput)
{
    QPointer<ContainerViewModel> self(this);
    const auto records = co_await reloadRecords(
        this, networkListArgs,
        u"container network list --format json"_s, recordOutput, &networkListItem);
    if (self && records)
        setNetworks(*records);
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
