#include "throughput/InterfaceCounters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/types.h>

#if defined(Q_OS_MACOS)
#include <net/if_dl.h>
#include <net/if_var.h>
#elif defined(Q_OS_LINUX)
#include <linux/if_link.h>
#endif

namespace moorline {

namespace {

// The counters of a link-layer entry with interface data; none for every other entry.
std::optional<InterfaceByteCounters> linkCounters(const ifaddrs &entry)
{
    if (!entry.ifa_addr || !entry.ifa_data)
        return std::nullopt;
#if defined(Q_OS_MACOS)
    if (entry.ifa_addr->sa_family != AF_LINK)
        return std::nullopt;
    const auto *data = static_cast<const struct if_data *>(entry.ifa_data);
    return InterfaceByteCounters{quint64(quint32(data->ifi_ibytes)), quint64(quint32(data->ifi_obytes))};
#elif defined(Q_OS_LINUX)
    if (entry.ifa_addr->sa_family != AF_PACKET)
        return std::nullopt;
    const auto *stats = static_cast<const struct rtnl_link_stats *>(entry.ifa_data);
    return InterfaceByteCounters{quint64(quint32(stats->rx_bytes)), quint64(quint32(stats->tx_bytes))};
#else
    return std::nullopt;
#endif
}

} // namespace

std::optional<QList<InterfaceAddressEntry>> SystemInterfaceCounters::readEntries()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    QList<InterfaceAddressEntry> entries;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name)
            continue;
        entries.append(InterfaceAddressEntry{QString::fromUtf8(entry->ifa_name),
                                             (entry->ifa_flags & IFF_LOOPBACK) != 0, linkCounters(*entry)});
    }
    freeifaddrs(list);
    return entries;
}

std::optional<QList<InterfaceAddressEntry>> ScriptedInterfaceCounters::readEntries()
{
    ++m_readCount;
    if (m_unreadable)
        return std::nullopt;
    QList<InterfaceAddressEntry> entries;
    for (const Interface &interface : m_interfaces) {
        entries.append(InterfaceAddressEntry{interface.name, interface.isLoopback, std::nullopt});
        if (interface.counters)
            entries.append(InterfaceAddressEntry{interface.name, interface.isLoopback, interface.counters});
    }
    return entries;
}

void ScriptedInterfaceCounters::setInterface(const QString &name,
                                             std::optional<InterfaceByteCounters> counters, bool isLoopback)
{
    for (Interface &interface : m_interfaces) {
        if (interface.name == name) {
            interface.counters = counters;
            interface.isLoopback = isLoopback;
            return;
        }
    }
    m_interfaces.append(Interface{name, isLoopback, counters});
}

void ScriptedInterfaceCounters::removeInterface(const QString &name)
{
    m_interfaces.removeIf([&](const Interface &interface) { return interface.name == name; });
}

void ScriptedInterfaceCounters::addTraffic(const QString &name, quint64 rxBytes, quint64 txBytes)
{
    constexpr quint64 counterRange = quint64(1) << 32;
    for (Interface &interface : m_interfaces) {
        if (interface.name == name && interface.counters) {
            interface.counters->rx = (interface.counters->rx + rxBytes) % counterRange;
            interface.counters->tx = (interface.counters->tx + txBytes) % counterRange;
        }
    }
}

} // namespace moorline
