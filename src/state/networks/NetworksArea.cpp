#include "state/networks/NetworksArea.h"

#include "state/window/ListReload.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

const ListCommand networkListCommand{{u"network"_s, u"list"_s, u"--format"_s, u"json"_s},
                                     u"container network list --format json"_s};

} // namespace

NetworksArea::NetworksArea(AreaContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

QCoro::Task<> NetworksArea::refreshNetworks(bool recordOutput)
{
    co_await reloadListProperty(this, &NetworksArea::m_networks, m_context, networkListCommand, recordOutput,
                                &networkListItem);
}

QCoro::Task<> NetworksArea::createNetwork(QString name)
{
    QPointer<NetworksArea> self(this);
    const QStringList args{u"network"_s, u"create"_s, name};
    co_await m_context.console->runCommand(args, u"container network create "_s + name);
    if (self)
        co_await refreshNetworks(false);
}

QCoro::Task<> NetworksArea::deleteNetwork(NetworkListItem network)
{
    QPointer<NetworksArea> self(this);
    const QStringList args{u"network"_s, u"delete"_s, network.name};
    co_await m_context.console->runCommand(args, u"container network delete "_s + network.name);
    if (self)
        co_await refreshNetworks(false);
}

} // namespace moorline
