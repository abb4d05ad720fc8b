#pragma once

#include "StateStore.h"

#include <QList>

namespace sim {

// The tool takes containers, volumes and statistics from dictionaries on its server, so their
// lists come back in an order that can change from one call to the next. The stand-in shuffles
// them the same way. With CONTAINER_SIM_SEED set, the orders follow from the seed and from the
// number of earlier shuffling calls against the same application root, so a test that makes the
// same calls sees the same orders.

// A random permutation of 0..count-1 for this invocation.
QList<qsizetype> arbitraryOrder(const StateStore &store, qsizetype count);

template <typename T> QList<T> inArbitraryOrder(const StateStore &store, const QList<T> &items)
{
    QList<T> shuffled;
    shuffled.reserve(items.size());
    for (const qsizetype index : arbitraryOrder(store, items.size()))
        shuffled.append(items.at(index));
    return shuffled;
}

} // namespace sim
