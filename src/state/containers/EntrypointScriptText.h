#pragma once

#include <QString>

namespace moorline {

// The script that runs the container's command unchanged (36 characters).
extern const QString passThroughEntrypointScript;
// Shell text that prints the image's own entrypoint script, or exits 1 when it has none.
QString entrypointProbeScript();
// The image's script without ownership changes (lines mentioning chown or chgrp).
QString patchedEntrypointScript(const QString &original);

} // namespace moorline
