#pragma once

#include "models/ResourceTableModels.h"
#include "ui/volumes/FixVolumePermissionsSheet.h"
#include "ui/widgets/ListSection.h"

#include <QPointer>

#include <optional>

class QLineEdit;

namespace moorline {

class ContainerViewModel;

// The Volumes tab: the volume list with a name field and its operations, the console
// panel, and the inspect and permission-fix sheets.
class VolumesView : public ListSection<VolumesTableModel> {
    Q_OBJECT
  public:
    explicit VolumesView(ContainerViewModel *model, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    FixVolumePermissionsSheet *fixPermissionsSheet() const { return m_fixSheet; }

    // The title of the button that shows a volume's folder: named after the desktop's file viewer.
    static QString revealButtonTitle();
    // The container the permission sheet starts with: of those that mount the volume, the
    // first running one, else the first one; none when no container mounts it.
    static std::optional<QString> defaultFixContainerId(const QString &volumeName,
                                                        const QList<ContainerListItem> &containers);

    // The permission-fix sheet of a volume.
    void showFixPermissions(const VolumeListItem &volume);

  private:
    void addVolumeActions();

    ContainerViewModel *m_model;
    QLineEdit *m_name;
    QPointer<FixVolumePermissionsSheet> m_fixSheet;
};

} // namespace moorline
