#pragma once

#include "records/ListRecords.h"
#include "state/AreaContext.h"

#include <QList>
#include <QObject>
#include <QProperty>

#include <qcorotask.h>

namespace moorline {

// The volumes list.
class VolumesArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::VolumeListItem> volumes READ volumes NOTIFY volumesChanged)

  public:
    explicit VolumesArea(AreaContext context, QObject *parent = nullptr);

    QList<VolumeListItem> volumes() const { return m_volumes; }

    // Reloads the list, recorded in the console when asked; a failed command or output
    // that is not a JSON array leaves the list as it was.
    QCoro::Task<> refreshVolumes(bool recordOutput);

  Q_SIGNALS:
    void volumesChanged();

  private:
    AreaContext m_context;
    Q_OBJECT_BINDABLE_PROPERTY(VolumesArea, QList<VolumeListItem>, m_volumes, &VolumesArea::volumesChanged)
};

} // namespace moorline
