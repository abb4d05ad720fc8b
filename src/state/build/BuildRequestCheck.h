#pragma once

#include "state/build/BuildArea.h"

#include <QString>

namespace moorline {

// The Dockerfile the tool uses in a context folder: "Dockerfile", else "Containerfile" (full
// paths); empty when there is neither.
QString locateDockerfile(const QString &contextFolder);

// What the tool would refuse in a request, said before anything runs: a missing context folder
// or Dockerfile, a Dockerfile of 16 KiB or more, a bad tag, a secret id with "=", a build
// argument or label without a name. Empty when the request can run.
QString buildRequestProblem(const BuildRequest &request);

// The largest Dockerfile the tool reads, in bytes, plus one.
inline constexpr qint64 dockerfileSizeLimit = 16384;

} // namespace moorline
