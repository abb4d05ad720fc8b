#pragma once

#include "StateStore.h"

namespace sim {

// Adds the built-in "default" network when it is missing (the service does so at start).
void ensureDefaultNetwork(StateStore &store);

} // namespace sim
