#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// The first of the paths that is an executable file, searched anew on every call.
std::optional<QString> firstExecutableFile(const QStringList &paths);

} // namespace moorline
