#pragma once

#include "records/ListRecords.h"
#include "ui/volumes/FixVolumePermissionsSheet.h"
#include "ui/widgets/InspectView.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;

namespace moorline {

class ContainerViewModel;
class ResourceTable;
class VolumesTableModel;

// The Volumes tab: the volume list with a name field and its operations, the console
// panel, and the inspect and permission-fix sheets.
class VolumesView : public QWidget {
    Q_OBJECT
  public:
    explicit VolumesView(ContainerViewModel *model, QWidget *parent = nullptr);

    ResourceTable *table() const { return m_table; }
    QLineEdit *nameField() const { return m_name; }
    std::optional<VolumeListItem> selectedVolume() const;

    InspectView *inspectSheet() const { return m_inspectSheet; }
    FixVolumePermissionsSheet *fixPermissionsSheet() const { return m_fixSheet; }

    // The title of the button that shows a volume's folder: named after the desktop's file viewer.
    static QString revealButtonTitle();
    // The container the permission sheet starts with: the first running one, else the
    // first one; none without containers.
    static std::optional<QString> defaultFixContainerId(const QList<ContainerListItem> &containers);

    void createVolume();
    void showInspector();
    void showFixPermissions();

  private:
    void updateButtons();

    ContainerViewModel *m_model;
    VolumesTableModel *m_rows;
    ResourceTable *m_table;
    QLineEdit *m_name;
    QPushButton *m_create;
    QPushButton *m_fix;
    QList<QPushButton *> m_selectionButtons;
    QPointer<InspectView> m_inspectSheet;
    QPointer<FixVolumePermissionsSheet> m_fixSheet;
};

} // namespace moorline
