#pragma once

#include "records/ListRecords.h"

#include <QDialog>

class QLineEdit;
class QSpinBox;

namespace moorline {

class RunImageArea;

// Changes a container's CPU and memory limits by recreating it. "Apply" starts the
// recreation and closes the sheet at once, unless the memory text is one the tool would refuse
// (the sheet says why under the field).
class EditResourcesSheet : public QDialog {
    Q_OBJECT
  public:
    EditResourcesSheet(RunImageArea *runImage, ContainerListItem container, QWidget *parent = nullptr);

    QSpinBox *cpusField() const { return m_cpus; }
    QLineEdit *memoryField() const { return m_memory; }

  private:
    void apply();

    RunImageArea *m_runImage;
    ContainerListItem m_container;
    QSpinBox *m_cpus;
    QLineEdit *m_memory;
};

} // namespace moorline
