#pragma once

#include "StateStore.h"

#include <QJsonObject>

namespace sim {

// Adds the built-in "default" network when it is missing (the service does so at start).
void ensureDefaultNetwork(StateStore &store);
// A new network record; subnet may be empty (one is allocated).
QJsonObject makeNetwork(StateStore &store, const QString &name, const QString &subnet,
                        const QJsonObject &labels);

} // namespace sim
