#include "state/networks/NetworksArea.h"

#include "cli/ToolCommand.h"
#include "records/ContainerSettings.h"
#include "state/containers/ContainersArea.h"
#include "state/window/ListReload.h"

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// How a tool without the `network` group answers any `network` command (a usage error). The
// same tool with its service stopped says only that plugins are unavailable, which proves nothing.
bool lacksNetworkGroup(const CLIResult &result)
{
    return result.exitCode == usageErrorExitCode &&
           result.stderr.contains(u"Plugin 'container-network' not found"_s, Qt::CaseInsensitive);
}

QCoro::Task<> nothingToDo()
{
    co_return;
}

} // namespace

NetworksArea::NetworksArea(AreaContext context, const ContainersArea *containers, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_containers(containers)
{
}

QCoro::Task<> NetworksArea::refreshNetworks(ReloadRecording recording)
{
    if (m_networksUnsupported) {
        if (recording == ReloadRecording::Shown)
            showUnsupported(listArguments);
        co_return;
    }
    co_await reloadListProperty(this, &NetworksArea::m_networks, &NetworksArea::m_networkReloads,
                                &NetworksArea::m_listStatus, &NetworksArea::m_listPreparation, m_context,
                                listArguments, recording, &networkListItem, &NetworksArea::noteListFailure);
}

QCoro::Task<> NetworksArea::createNetwork(QString name)
{
    return runThenReloadNetworks({u"network"_s, u"create"_s, name}, u"Created network "_s + name);
}

QCoro::Task<> NetworksArea::deleteNetwork(NetworkListItem network)
{
    return deleteNetworks({network});
}

QCoro::Task<> NetworksArea::deleteNetworks(QList<NetworkListItem> networks)
{
    QStringList names;
    for (const NetworkListItem &network : networks)
        names.append(network.name);
    const QStringList args = QStringList{u"network"_s, u"delete"_s} + names;
    if (m_networksUnsupported) {
        showUnsupported(args);
        return nothingToDo();
    }
    const QString plainResult =
        (names.size() == 1 ? u"Deleted network "_s : u"Deleted networks "_s) + names.join(u", "_s);
    return runBatchThenReload(
        this, m_context.console, args, u"delete"_s,
        [this] { return refreshNetworks(ReloadRecording::Silent); }, plainResult, {},
        [this](const QString &name) { return containersAttachedTo(name); });
}

QStringList NetworksArea::containersAttachedTo(const QString &network) const
{
    QStringList running;
    QStringList stopped;
    if (!m_containers)
        return running;
    for (const ContainerListItem &container : m_containers->containers()) {
        const QList<NetworkAttachment> attachments =
            containerSettings(container.raw).networks.value_or(QList<NetworkAttachment>());
        const bool attached = std::any_of(attachments.cbegin(), attachments.cend(),
                                          [&](const NetworkAttachment &a) { return a.network == network; });
        if (!attached)
            continue;
        const QString name = container.name.isEmpty() ? container.id : container.name;
        (container.state.compare(u"running"_s, Qt::CaseInsensitive) == 0 ? running : stopped).append(name);
    }
    // The tool refuses for the running ones; the stopped ones would not keep it.
    return running.isEmpty() ? stopped : running;
}

QCoro::Task<> NetworksArea::runThenReloadNetworks(QStringList args, QString plainResult)
{
    if (m_networksUnsupported) {
        showUnsupported(args);
        return nothingToDo();
    }
    return runThenReload(
        this, m_context.console, std::move(args), [this] { return refreshNetworks(ReloadRecording::Silent); },
        std::move(plainResult));
}

void NetworksArea::noteListFailure(const CLIResult &result)
{
    if (lacksNetworkGroup(result))
        m_networksUnsupported = true;
}

void NetworksArea::showUnsupported(const QStringList &args)
{
    // Shown, not logged: the log has the one run that told.
    m_context.console->show(ConsoleEntry::note(toolCommandText(args), QString(), unsupportedText));
}

} // namespace moorline
