#include "state/networks/NetworksArea.h"

#include "state/window/ListReload.h"

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const QStringList networkListArguments{u"network"_s, u"list"_s, u"--format"_s, u"json"_s};

} // namespace

NetworksArea::NetworksArea(AreaContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

QCoro::Task<> NetworksArea::refreshNetworks(ReloadRecording recording)
{
    co_await reloadListProperty(this, &NetworksArea::m_networks, &NetworksArea::m_networkReloads,
                                &NetworksArea::m_listStatus, m_context, networkListArguments, recording,
                                &networkListItem);
}

QCoro::Task<> NetworksArea::createNetwork(QString name)
{
    return runThenReload(
        this, m_context.console, {u"network"_s, u"create"_s, name},
        [this] { return refreshNetworks(ReloadRecording::Silent); }, u"Created network "_s + name);
}

QCoro::Task<> NetworksArea::deleteNetwork(NetworkListItem network)
{
    return runThenReload(
        this, m_context.console, {u"network"_s, u"delete"_s, network.name},
        [this] { return refreshNetworks(ReloadRecording::Silent); }, u"Deleted network "_s + network.name);
}

} // namespace moorline
