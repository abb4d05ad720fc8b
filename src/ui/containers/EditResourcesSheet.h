#pragma once

#include "records/ListRecords.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace moorline {

class RunImageArea;

// Changes a container's CPU and memory limits by recreating it. "Apply" starts the
// recreation and closes the sheet at once, unless the memory text is one the tool would refuse
// (the sheet says why under the field); it has to be pressed (Return does not). The sheet
// follows its container as the list changes: the recreation uses the latest record, and
// while the container is gone the sheet says so and Apply is disabled.
class EditResourcesSheet : public QDialog {
    Q_OBJECT
  public:
    EditResourcesSheet(RunImageArea *runImage, ContainerListItem container, QWidget *parent = nullptr);

    QSpinBox *cpusField() const { return m_cpus; }
    QLineEdit *memoryField() const { return m_memory; }
    QPushButton *applyButton() const { return m_apply; }
    // Whether the line saying the container has gone is shown.
    bool isGone() const;

    // The container as the list now shows it; the typed limits stay.
    void setContainer(const ContainerListItem &container);
    // The container has gone: says so and disables Apply until it is back.
    void showGone();

  private:
    void apply();

    RunImageArea *m_runImage;
    ContainerListItem m_container;
    QSpinBox *m_cpus;
    QLineEdit *m_memory;
    QLabel *m_name;
    QLabel *m_gone;
    QPushButton *m_apply;
};

} // namespace moorline
