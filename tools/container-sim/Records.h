#pragma once

#include "StateStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace sim {

// CONTAINER_SIM_LEGACY=1 switches lists to the shapes of the 0.9-0.12 releases.
bool legacyMode();

// --- containers -------------------------------------------------------------
// Stored record: {configuration, state, startedDate?, autoRemove, seq, addresses, ownership}.
QList<QJsonObject> containersInOrder(const StateStore &store);
QJsonObject findContainer(const StateStore &store, const QString &id);
void putContainer(StateStore &store, const QJsonObject &record);
void removeContainer(StateStore &store, const QString &id);

QJsonObject containerResource(const StateStore &store, const QJsonObject &record);  // 1.x list element
QByteArray legacyContainerJson(const StateStore &store, const QJsonObject &record); // 0.12 element
QStringList containerTableRow(const StateStore &store, const QJsonObject &record);
QJsonArray containerAttachments(const StateStore &store, const QJsonObject &record);

// --- images -----------------------------------------------------------------
// The image data (catalog entry as pulled) for a reference: the local copy, else the catalog.
QJsonObject imageEntry(const StateStore &store, const QString &reference);
QJsonObject imageResource(const StateStore &store, const QString &reference);
QByteArray legacyImageJson(const StateStore &store, const QString &reference);
QString platformText(const QJsonObject &platform);
QString manifestDigest(const QString &reference, const QString &platform);
qint64 variantSize(const QJsonObject &entry, const QString &platform);

// --- networks ---------------------------------------------------------------
QJsonObject networkResource(const QJsonObject &record);
QString networkSubnet(const QJsonObject &record); // "192.168.64.0/24"

} // namespace sim
