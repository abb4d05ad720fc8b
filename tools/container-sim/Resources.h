#pragma once

#include "StateStore.h"
#include "StateView.h"

#include <QJsonObject>
#include <QStringList>

namespace sim {

// How the records of the state look in the tool's output: list elements, inspect objects and
// table rows, in the 1.x shapes and, where the older releases differ, in theirs.

// CONTAINER_SIM_LEGACY=1 switches lists to the shapes of the 0.9-0.12 releases.
bool legacyMode();

// --- containers -------------------------------------------------------------
QJsonObject containerResource(const StateStore &store, const ContainerRecord &record);  // 1.x list element
QByteArray legacyContainerJson(const StateStore &store, const ContainerRecord &record); // 0.12 element
QStringList containerTableRow(const StateStore &store, const ContainerRecord &record);

// --- images -----------------------------------------------------------------
// The image data (catalog entry as pulled) for a reference: the local copy, else the catalog.
QJsonObject imageEntry(const StateStore &store, const QString &reference);
QJsonObject imageResource(const StateStore &store, const QString &reference);
QByteArray legacyImageJson(const StateStore &store, const QString &reference);
QString manifestDigest(const QString &reference, const QString &platform);
qint64 variantSize(const QJsonObject &entry, const QString &platform);
// {"os", "architecture"[, "variant"]} of an "os/arch[/variant]" text.
QJsonObject platformObject(const QString &text);
// The descriptor of the image's index, as image lists and the reference table give it.
QJsonObject indexDescriptor(const QJsonObject &entry);

// --- networks ---------------------------------------------------------------
QJsonObject networkResource(const QJsonObject &record);

} // namespace sim
