#pragma once

#include "records/ContainerSettings.h"

#include <QList>
#include <QString>

#include <utility>

namespace moorline {

// What the edit sheet shows of a container but does not change, as (label, text) pairs in a
// fixed order: image, working directory, user, groups, DNS, platform, switches, limits, ...
QList<std::pair<QString, QString>> fixedSettingsRows(const ContainerSettings &settings);

} // namespace moorline
