#pragma once

#include <QString>
#include <QtGlobal>

namespace moorline {

// The message a user sees for a failed run: empty for exit code 0; otherwise a short
// hint for the failures users meet most, followed by the tool's own trimmed text.
QString errorMessage(qint32 exitCode, const QString &stderrText);
// Whether a failed run failed because the container system is not running (or not reachable).
bool isServiceDownError(qint32 exitCode, const QString &stderrText);

} // namespace moorline
