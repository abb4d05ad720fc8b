#pragma once

#include "records/ListRecords.h"
#include "state/window/AreaContext.h"
#include "state/window/ListPreparation.h"
#include "state/window/ListStatus.h"
#include "state/window/ReloadOrder.h"

#include <QList>
#include <QObject>
#include <QProperty>
#include <QSet>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

namespace moorline {

class ContainersArea;

// The volumes list, creating, deleting and revealing volumes, and the permission fix.
class VolumesArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::VolumeListItem> volumes READ volumes NOTIFY volumesChanged)

  public:
    // The list command: the volumes as JSON.
    static inline const QStringList listArguments{QStringLiteral("volume"), QStringLiteral("list"),
                                                  QStringLiteral("--format"), QStringLiteral("json")};

    // `containers` names the containers that mount a volume the tool will not delete.
    VolumesArea(AreaContext context, const ContainersArea *containers, QObject *parent = nullptr);

    QList<VolumeListItem> volumes() const { return m_volumes; }
    // Whether the list is out of date because the container system is not running.
    ListStatus &listStatus() { return m_listStatus; }
    // Where the list's views leave how they prepare rows, and find the rows reloads prepared.
    ListPreparation<VolumeListItem> &listPreparation() { return m_listPreparation; }

    // Reloads the list, recorded in the console when shown; a failed command or output
    // that is not a JSON array leaves the list as it was.
    QCoro::Task<> refreshVolumes(ReloadRecording recording);
    // Creates a named volume (the name already trimmed) and reloads the list silently.
    QCoro::Task<> createVolume(QString name);
    // Deletes the volume and reloads the list silently.
    QCoro::Task<> deleteVolume(VolumeListItem volume);
    // Deletes several volumes in one `volume delete a b`; the console names those that could
    // not go, a volume in use with the containers that mount it.
    QCoro::Task<> deleteVolumes(QList<VolumeListItem> volumes);
    // Shows the volume's host folder in the file viewer, read from its record or from inspect.
    QCoro::Task<> revealVolume(VolumeListItem volume);
    // The host folder of a volume as `volume inspect` tells it (recorded nowhere).
    QCoro::Task<std::optional<QString>> inspectVolumeMountpoint(QString name);
    // The names of the volumes the tool lists now (recorded nowhere); none when the list cannot
    // be read.
    QCoro::Task<std::optional<QSet<QString>>> listedVolumeNames();
    // Gives the contents of a named volume to the user the container runs its service as.
    QCoro::Task<> fixVolumePermissions(QString volumeName, ContainerListItem container);

  Q_SIGNALS:
    void volumesChanged();

  private:
    // The containers the list shows mounting the volume, by name.
    QStringList containersMountingVolume(const QString &name) const;

    AreaContext m_context;
    const ContainersArea *m_containers;
    ReloadOrder m_volumeReloads;
    ListStatus m_listStatus{this};
    ListPreparation<VolumeListItem> m_listPreparation{this};
    Q_OBJECT_BINDABLE_PROPERTY(VolumesArea, QList<VolumeListItem>, m_volumes, &VolumesArea::volumesChanged)
};

} // namespace moorline
