#pragma once

#include "records/RunConfiguration.h"
#include "state/containers/EntrypointScriptGuard.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace moorline {

class ContainerViewModel;

// The options for running a container from an image: name, resources, ports, volumes,
// environment, command and extra arguments. "Run" starts the run and closes at once, unless the
// memory text is one the tool would refuse (the sheet says why under the field).
class RunImageSheet : public QDialog {
    Q_OBJECT
  public:
    RunImageSheet(ContainerViewModel *model, QString imageReference, QWidget *parent = nullptr);

    QString imageReference() const { return m_reference; }
    // The configuration as the sheet holds it now (the name not yet trimmed).
    const RunImageConfig &config() const { return m_config; }

    // The container name suggested for a reference: its last path piece with ":" made "-".
    static QString suggestedName(const QString &reference);

  Q_SIGNALS:
    // The patched entrypoint script asked for by the override toggle is ready (or was not made).
    void entrypointScriptPrepared();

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
    void rebuildPorts();
    void rebuildVolumes();
    void rebuildEnvironment();
    void revealLastRow(QVBoxLayout *rows);
    void prepareEntrypointScript();
    void run();

    ContainerViewModel *m_model;
    QString m_reference;
    RunImageConfig m_config;
    QLabel *m_overrideNote = nullptr;
    QLineEdit *m_memory = nullptr;
    // The patched script the override prepared, protected from the sweep while the sheet is open.
    ProtectedScript m_preparedScript;
    QVBoxLayout *m_portRows = nullptr;
    QVBoxLayout *m_volumeRows = nullptr;
    QVBoxLayout *m_environmentRows = nullptr;
    QScrollArea *m_scroll = nullptr;
    bool m_fitted = false;
};

} // namespace moorline
