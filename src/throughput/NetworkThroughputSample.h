#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QUuid>

namespace moorline {

// One point of the throughput history: the rates measured at one tick, in megabits
// (10^6 bits) per second.
struct NetworkThroughputSample {
    QUuid id;
    QDateTime timestamp;
    double rxMbps = 0;
    double txMbps = 0;

    friend bool operator==(const NetworkThroughputSample &, const NetworkThroughputSample &) = default;
};

} // namespace moorline

Q_DECLARE_METATYPE(moorline::NetworkThroughputSample)
