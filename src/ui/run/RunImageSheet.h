#pragma once

#include "records/RunConfiguration.h"
#include "state/containers/EntrypointScriptGuard.h"
#include "state/run/RunImageArea.h"
#include "ui/widgets/ConfirmationSheet.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace moorline {

class DiscardQuestion;

class ContainerViewModel;

// The options for running a container from an image: name, resources, ports, networks, volumes,
// environment, command and extra arguments. Values the tool would refuse (a memory text, a port
// row) are told under their fields as they are typed, and "Run" waits until they are mended.
// A detached run keeps the sheet open until the tool has answered; a foreground run hides it
// while the container's output goes to the console. The sheet closes once the run succeeded;
// when the tool refused it, the sheet stays (or comes back) with everything typed and says why.
class RunImageSheet : public QDialog {
    Q_OBJECT
  public:
    RunImageSheet(ContainerViewModel *model, QString imageReference, QWidget *parent = nullptr);

    QString imageReference() const { return m_reference; }
    // The configuration as the sheet holds it now (the name not yet trimmed).
    const RunImageConfig &config() const { return m_config; }

    // The container name suggested for a reference: its last path piece with ":" made "-".
    static QString suggestedName(const QString &reference);

    // Whether the user has typed or picked anything since the sheet opened.
    bool hasChanges() const;
    // Escape and the window's close button: with changes, a confirmation asks first ("Cancel"
    // throws them away at once).
    void reject() override;
    // The open confirmation of reject(), if any.
    ConfirmationSheet *discardConfirmation() const;

  Q_SIGNALS:
    // The patched entrypoint script asked for by the override toggle is ready (or was not made).
    void entrypointScriptPrepared();
    // The run started by "Run" has ended: the sheet is closing after a success, or open again.
    void runEnded();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QWidget *buildForm();
    QWidget *buildGeneral();
    QWidget *textSection(const QString &title, const QString &placeholder, const QString &name,
                         QString RunImageConfig::*text);
    QLayout *buildButtons();
    QWidget *rowSection(const QString &title, const QString &addText, QVBoxLayout **rows,
                        std::function<void()> add);
    QWidget *buildNetworks();
    void rebuildPorts();
    void showPortProblem();
    void rebuildVolumes();
    QWidget *volumeRow(const RunVolumeMapping &volume);
    void chooseFolder(QLineEdit *hostPath);
    // What a volume row's host text means when it is no path: a named volume, and whether it exists.
    QString namedVolumeNote(const QString &hostPath) const;
    void rebuildEnvironment();
    void revealLastRow(QVBoxLayout *rows);
    void prepareEntrypointScript();
    void run();
    void finishRun(const RunImageOutcome &outcome);
    void setRunning(bool running);

    ContainerViewModel *m_model;
    QString m_reference;
    RunImageConfig m_config;
    // As the sheet opened, for hasChanges.
    RunImageConfig m_initial;
    QLabel *m_overrideNote = nullptr;
    QLineEdit *m_memory = nullptr;
    // The patched script the override prepared, protected from the sweep while the sheet is open.
    ProtectedScript m_preparedScript;
    QVBoxLayout *m_portRows = nullptr;
    QLabel *m_portProblem = nullptr;
    QListWidget *m_networks = nullptr;
    QLabel *m_runStatus = nullptr;
    QPushButton *m_runButton = nullptr;
    DiscardQuestion *m_discard = nullptr;
    bool m_running = false;
    QVBoxLayout *m_volumeRows = nullptr;
    QVBoxLayout *m_environmentRows = nullptr;
    QScrollArea *m_scroll = nullptr;
    bool m_fitted = false;
};

} // namespace moorline
