#pragma once

#include "records/ListRecords.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QPushButton;

namespace moorline {

class ContainersArea;
class VolumesArea;

// Gives a volume's files to the user a chosen container runs as; the picker lists the
// containers that mount the volume. "Apply Fix" runs the fix and closes the sheet once it has
// finished; the outcome shows in the console.
class FixVolumePermissionsSheet : public QDialog {
    Q_OBJECT
  public:
    FixVolumePermissionsSheet(VolumesArea *volumes, ContainersArea *containers, VolumeListItem volume,
                              std::optional<QString> selectedContainerId, QWidget *parent = nullptr);

    QComboBox *containerPicker() const { return m_picker; }
    QPushButton *applyButton() const { return m_apply; }
    std::optional<QString> selectedContainerId() const { return m_selectedId; }

    void applyFix();

  private:
    // The picker's entries from the containers as they are now.
    void fillPicker();

    VolumesArea *m_volumes;
    ContainersArea *m_containers;
    VolumeListItem m_volume;
    std::optional<QString> m_selectedId;
    QComboBox *m_picker;
    QPushButton *m_apply;
};

} // namespace moorline
