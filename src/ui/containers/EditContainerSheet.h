#pragma once

#include "records/ContainerSettings.h"
#include "records/ListRecords.h"

#include <QDialog>

#include <qcorotask.h>

#include <functional>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;

namespace moorline {

class ConfirmationSheet;
class DiscardQuestion;
class RunImageArea;
struct RecreateChoices;
class SettingsTable;

// Every setting of a container, editable where the tool can make the container again with
// another value (name, CPUs, memory, command, ports, volumes and mounts, environment, labels,
// networks) and shown as it is otherwise. In Edit, "Apply" recreates the container with what
// the fields say (RunImageArea::editContainer: proven first, with a way back); in Duplicate it
// creates a copy under the new name and leaves the container alone. The press has to be made
// (Return does not). The sheet stays open while the tool works and closes once it has
// succeeded; a field the tool would refuse, or a failure, is shown in the sheet with what was
// typed left as it was. It asks before creating a bind mount's missing host folder, and, when
// the copy of the container's files it was asked to keep first fails, whether to go on.
// Edit says what the container loses (its own disk and log); when the container's image tag
// now names a newer image, the sheet offers the image the container runs (by digest) or the
// newer one; a copy of a running container gets free host ports. The sheet follows its
// container as the list changes: what the user did not change comes from the latest record,
// and while the container is gone the sheet says so and the button is disabled. Escape, Cancel
// and the window's close ask before throwing away changed fields; unchanged, the sheet closes
// at once, as it does while the tool works for it (the console tells how that ends).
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
    QPushButton *cancelButton() const { return m_cancel; }
    // Edit only: keep a copy of the container's files first, and the file it goes to.
    QCheckBox *exportCheck() const { return m_exportCheck; }
    QLineEdit *exportPathField() const { return m_exportPath; }
    // Shown while the tag names a newer image: keep the image the container runs, or take the newer one.
    QRadioButton *keepImageChoice() const { return m_keepImage; }
    QRadioButton *newerImageChoice() const { return m_newerImage; }
    // What the tool refused or what failed.
    QLabel *problemLabel() const { return m_problem; }
    // A question before going on (a missing host folder, a failed copy), with its two answers.
    QLabel *questionLabel() const { return m_question; }
    QPushButton *goOnButton() const { return m_goOn; }
    QPushButton *backButton() const { return m_back; }
    // Whether the tool is at work for the sheet.
    bool isBusy() const { return m_busy; }
    // Whether the line saying the container has gone is shown.
    bool isGone() const;

    // The settings the press would use, or what a field holds that the tool would refuse.
    std::optional<QString> editedSettings(ContainerSettings *settings) const;

    // The container as the list now shows it; what was typed stays.
    void setContainer(const ContainerListItem &container);
    // The container has gone: says so and disables the button until it is back.
    void showGone();

    // Whether a field differs from what the sheet opened with.
    bool hasChanges() const;
    // Closes the sheet, asking first when fields were changed.
    void reject() override;
    // The question before changes are thrown away, while it is open.
    ConfirmationSheet *discardQuestion() const;

  private:
    QWidget *buildGeneralTab();
    QWidget *buildImageChoice();
    QWidget *buildExportRow();
    void buildQuestion(QVBoxLayout *layout);
    QString recreateNoteText() const;
    QWidget *buildFixedTab();
    void buildTabs();
    void buildButtons(QVBoxLayout *layout);
    // The settings of the container as the list now has it (for a copy: under the new name).
    ContainerSettings currentSettings(const QString &name) const;
    // What the fields say, each group read against what they showed at first.
    std::optional<QString> fieldSettings(ContainerSettings *settings) const;
    void apply();
    // Runs the edit or the copy and answers its outcome (EditContainerSheetFlow.cpp).
    QCoro::Task<> applyWith(ContainerSettings settings, RecreateChoices choices);
    void setBusy(bool busy);
    void showProblem(const QString &text);
    void ask(const QString &question, const QString &goOn, std::function<void()> onGoOn);
    void hideQuestion();
    void chooseExportFile();
    // The container's image by digest when its tag now names another (newer) image; empty otherwise.
    static QString keptImageReference(const ContainerListItem &container, const QList<ImageListItem> &images);
    // The host ports that running containers publish (a copy's proposals keep clear of them).
    QList<PublishedPort> takenHostPorts() const;
    // Every field's text and every choice, in one list to compare.
    QStringList fieldTexts() const;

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
    QPushButton *m_cancel = nullptr;
    QCheckBox *m_exportCheck = nullptr;
    QLineEdit *m_exportPath = nullptr;
    // The image the container runs, by digest, while its tag names a newer one.
    QString m_keptImage;
    QRadioButton *m_keepImage = nullptr;
    QRadioButton *m_newerImage = nullptr;
    QWidget *m_questionBox = nullptr;
    QLabel *m_question = nullptr;
    QPushButton *m_goOn = nullptr;
    QPushButton *m_back = nullptr;
    std::function<void()> m_onGoOn;
    QLabel *m_status = nullptr;
    bool m_busy = false;
    // What fieldTexts gave when the sheet opened.
    QStringList m_openedWith;
    DiscardQuestion *m_discard = nullptr;
};

} // namespace moorline
