#pragma once

#include "records/ContainerSettings.h"
#include "records/ListRecords.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;

namespace moorline {

class RunImageArea;
class SettingsTable;

// Every setting of a container, editable where the tool can make the container again with
// another value (name, CPUs, memory, command, ports, volumes and mounts, environment, labels,
// networks) and shown as it is otherwise. In Edit, "Apply" recreates the container with what
// the fields say (RunImageArea::editContainer: proven first, with a way back); in Duplicate it
// creates a copy under the new name and leaves the container alone. The press closes the sheet
// at once unless a field holds something the tool would refuse (the sheet says what, and
// where); it has to be pressed (Return does not). The sheet follows its container as the list
// changes: what the user did not change comes from the latest record, and while the container
// is gone the sheet says so and the button is disabled.
class EditContainerSheet : public QDialog {
    Q_OBJECT
  public:
    enum class Mode { Edit, Duplicate };

    EditContainerSheet(RunImageArea *runImage, ContainerListItem container, Mode mode = Mode::Edit,
                       QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    QTabWidget *tabs() const { return m_tabs; }
    QLineEdit *nameField() const { return m_nameField; }
    QSpinBox *cpusField() const { return m_cpus; }
    QLineEdit *memoryField() const { return m_memory; }
    QLineEdit *executableField() const { return m_executable; }
    QPlainTextEdit *argumentsField() const { return m_arguments; }
    SettingsTable *portsTable() const { return m_ports; }
    SettingsTable *mountsTable() const { return m_mounts; }
    SettingsTable *environmentTable() const { return m_environment; }
    SettingsTable *labelsTable() const { return m_labels; }
    SettingsTable *networksTable() const { return m_networks; }
    QPushButton *applyButton() const { return m_apply; }
    // Whether the line saying the container has gone is shown.
    bool isGone() const;

    // The settings the press would use, or what a field holds that the tool would refuse.
    std::optional<QString> editedSettings(ContainerSettings *settings) const;

    // The container as the list now shows it; what was typed stays.
    void setContainer(const ContainerListItem &container);
    // The container has gone: says so and disables the button until it is back.
    void showGone();

  private:
    QWidget *buildGeneralTab();
    QWidget *buildFixedTab();
    void buildTabs();
    void buildButtons(QVBoxLayout *layout);
    // The settings of the container as the list now has it (for a copy: under the new name).
    ContainerSettings currentSettings(const QString &name) const;
    // What the fields say, each group read against what they showed at first.
    std::optional<QString> fieldSettings(ContainerSettings *settings) const;
    void apply();

    RunImageArea *m_runImage;
    ContainerListItem m_container;
    Mode m_mode;
    // What the fields showed when the sheet opened.
    ContainerSettings m_shown;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_nameField = nullptr;
    QSpinBox *m_cpus = nullptr;
    QLineEdit *m_memory = nullptr;
    QLineEdit *m_executable = nullptr;
    QPlainTextEdit *m_arguments = nullptr;
    SettingsTable *m_ports = nullptr;
    SettingsTable *m_mounts = nullptr;
    SettingsTable *m_environment = nullptr;
    SettingsTable *m_labels = nullptr;
    SettingsTable *m_networks = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_gone = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_apply = nullptr;
};

} // namespace moorline
