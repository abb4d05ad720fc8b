#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace moorline {

// The received (rx) and sent (tx) byte counters of one interface. The host keeps them as
// 32-bit values, so they wrap at 2^32 bytes; here they are widened to 64 bits.
struct InterfaceByteCounters {
    quint64 rx = 0;
    quint64 tx = 0;

    friend bool operator==(const InterfaceByteCounters &, const InterfaceByteCounters &) = default;
};

// One entry of the host's interface-address list, in list order. An interface has several
// entries (one per address family); only its link-layer entry carries the counters.
struct InterfaceAddressEntry {
    QString name;
    bool isLoopback = false;
    // Present on a link-layer entry that has interface data.
    std::optional<InterfaceByteCounters> counters;

    friend bool operator==(const InterfaceAddressEntry &, const InterfaceAddressEntry &) = default;
};

// Reads the counters of all interfaces of the host in one walk.
class InterfaceCounterSource {
  public:
    virtual ~InterfaceCounterSource() = default;
    // The whole interface-address list; no result when the list cannot be read.
    virtual std::optional<QList<InterfaceAddressEntry>> readEntries() = 0;
};

// The host's list through getifaddrs: on Linux the AF_PACKET entries carry the counters
// (struct rtnl_link_stats), on macOS the AF_LINK entries (struct if_data).
class SystemInterfaceCounters : public InterfaceCounterSource {
  public:
    std::optional<QList<InterfaceAddressEntry>> readEntries() override;
};

// A list the caller writes: interfaces in order, their counters changed by hand. Each
// interface gives one plain entry and, when it has counters, one link-layer entry after it.
class ScriptedInterfaceCounters : public InterfaceCounterSource {
  public:
    std::optional<QList<InterfaceAddressEntry>> readEntries() override;

    // Adds an interface at the end of the list (or replaces the one of that name in place).
    void setInterface(const QString &name, std::optional<InterfaceByteCounters> counters,
                      bool isLoopback = false);
    void removeInterface(const QString &name);
    // Adds bytes to an interface's counters, wrapping at 2^32 as the host's do.
    void addTraffic(const QString &name, quint64 rxBytes, quint64 txBytes);
    // While set, every read fails.
    void setUnreadable(bool unreadable) { m_unreadable = unreadable; }
    int readCount() const { return m_readCount; }

  private:
    struct Interface {
        QString name;
        bool isLoopback = false;
        std::optional<InterfaceByteCounters> counters;
    };
    QList<Interface> m_interfaces;
    bool m_unreadable = false;
    int m_readCount = 0;
};

} // namespace moorline

Q_DECLARE_METATYPE(moorline::InterfaceByteCounters)
