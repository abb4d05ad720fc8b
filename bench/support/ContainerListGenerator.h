#pragma once

#include <QByteArray>

namespace moorline::bench {

// What `container list --all --format json` of the 1.x tool prints for `count`
// containers: one compact line holding a JSON array. Every element is the first
// element of the captured fixture with its own id, host name, addresses, state and
// zero to two published ports.
QByteArray generatedContainerList(int count);

} // namespace moorline::bench
