#pragma once

#include <QWidget>

#include <qcorotask.h>

class QCheckBox;
class QLabel;
class QLayout;
class QPlainTextEdit;
class QPushButton;

namespace moorline {

class ContainerViewModel;

// The Command tab: a pasted `docker run` or `container` command line, run through the
// command import, optionally with the image's entrypoint replaced by a copy that changes
// no owners; a progress row while it runs, and the console panel. A command that needs a
// terminal gets a button that opens one running it.
class CommandView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int visibleLines = 15;

    explicit CommandView(ContainerViewModel *model, QWidget *parent = nullptr);

    QPlainTextEdit *argumentsField() const { return m_arguments; }
    QCheckBox *overrideBox() const { return m_override; }
    QPushButton *runButton() const { return m_run; }
    // Shown while the last command given needs a terminal: opens one running it.
    QPushButton *openInTerminalButton() const { return m_openInTerminal; }
    QWidget *progressRow() const { return m_progressRow; }
    QLabel *progressLabel() const { return m_progressLabel; }

    // The patched entrypoint script prepared for the command's image, and that image.
    QString customEntrypointPath() const { return m_customEntrypointPath; }
    QString lastEntrypointImageRef() const { return m_lastEntrypointImageRef; }

    // Runs the typed command; completes when the run and its follow-up work have finished.
    QCoro::Task<> run();
    // Prepares the patched script for the image the command names.
    QCoro::Task<> prepareEntrypoint();

  Q_SIGNALS:
    // A run started from the button or a preparation started from the check box has finished.
    void runFinished();
    void entrypointPrepared();

  private:
    QLayout *buildCommandBlock();
    QWidget *buildProgressRow();
    void overrideToggled(bool on);
    void updateProgress();
    void updateTerminalOffer();

    ContainerViewModel *m_model;
    QPlainTextEdit *m_arguments;
    QPushButton *m_run;
    QPushButton *m_openInTerminal;
    QCheckBox *m_override;
    QWidget *m_progressRow;
    QLabel *m_progressLabel;
    QString m_customEntrypointPath;
    QString m_lastEntrypointImageRef;
};

} // namespace moorline
