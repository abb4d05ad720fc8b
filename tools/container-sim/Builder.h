#pragma once

#include <QString>

namespace sim {

// The image of the builder container (hidden from `image list`, as the tool hides it).
inline constexpr char builderImage[] = "ghcr.io/apple/container-builder-shim/builder:0.13.1";

// Starts the builder container `buildkit` as the tool does before every build: reuses a running
// one of the same size, starts a stopped one, recreates one of another size. memoryMiB <= 0 and
// cpus <= 0 mean the defaults (2 CPUs, 2048 MiB).
void ensureBuilder(const QString &appRoot, qint64 cpus, qint64 memoryMiB);

} // namespace sim
