#pragma once

#include "records/ContainerSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moorline {

// The edit sheet's tables of a container's settings, one text per cell, and the settings read
// back from them. A row that reads as one of the container's own items gives that item back
// unchanged, so what the user did not touch is passed on exactly. Each reader gives the first
// problem of the rows (what the tool would refuse, or what cannot be read), or none.

using SettingsRowList = QList<QStringList>;

// Host address, host port(s), container port(s), protocol: "0.0.0.0", "8000-8009", "9000-9009", "udp".
SettingsRowList portRows(const QList<PublishedPort> &ports);
std::optional<QString> readPortRows(const SettingsRowList &rows, const QList<PublishedPort> &original,
                                    QList<PublishedPort> *ports);

// Type ("bind", "volume", "tmpfs"), source (host path, volume name; empty for a tmpfs and for a new
// anonymous volume), destination, options ("ro", "size=67108864").
SettingsRowList mountRows(const QList<ContainerMount> &mounts);
std::optional<QString> readMountRows(const SettingsRowList &rows, const QList<ContainerMount> &original,
                                     QList<ContainerMount> *mounts);

// Key and value ("KEY=value" entries, labels).
SettingsRowList environmentRows(const QStringList &environment);
std::optional<QString> readEnvironmentRows(const SettingsRowList &rows, QStringList *environment);
SettingsRowList labelRows(const QMap<QString, QString> &labels);
std::optional<QString> readLabelRows(const SettingsRowList &rows, QMap<QString, QString> *labels);

// Network, MAC address, MTU (empty: the tool's). No rows: no network at all.
SettingsRowList networkRows(const std::optional<QList<NetworkAttachment>> &networks);
std::optional<QString> readNetworkRows(const SettingsRowList &rows,
                                       const std::optional<QList<NetworkAttachment>> &original,
                                       std::optional<QList<NetworkAttachment>> *networks);

// The process's arguments one a line, and back (a trailing line break ends the last line).
QString argumentLines(const QStringList &arguments);
QStringList argumentsFromLines(const QString &text);

} // namespace moorline
