#include "state/NetworksArea.h"

#include "state/ListReload.h"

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

} // namespace moorline
