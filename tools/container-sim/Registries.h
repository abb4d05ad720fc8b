#pragma once

#include "StateStore.h"

namespace sim {

// Whether `registry login` has signed in to host (as stored: docker.io is registry-1.docker.io).
bool isSignedIn(const StateStore &store, const QString &host);

} // namespace sim
