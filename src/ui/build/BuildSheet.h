#pragma once

#include "state/build/BuildArea.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace moorline {

class ConfirmationSheet;
class DiscardQuestion;

class BuildArea;
class BuildForm;
class BuildStepsView;

// "Build Image": the options of a build, then its live steps. Bad input is refused here
// before anything runs. The build lives in BuildArea, so closing the sheet does not stop it and
// opening it again shows it; "Cancel Build" stops it; after success "Run…" is offered on the
// new image. Escape or Close asks before options the user changed are thrown away.
class BuildSheet : public QDialog {
    Q_OBJECT
  public:
    explicit BuildSheet(BuildArea *build, QWidget *parent = nullptr);

    BuildForm *form() const { return m_form; }
    BuildStepsView *stepsView() const { return m_stepsView; }
    // Says why the options cannot run.
    QLabel *problemLine() const { return m_problem; }
    bool showsSteps() const;
    // The options page, filled from `request` (a folder dropped on the window, a recent build).
    void showRequest(const BuildRequest &request);
    // The options page with `folder` as the context (a folder dropped here or on the window).
    void takeFolder(const QString &folder);
    // Closes the sheet; with changed options it asks first. A build that runs goes on.
    void reject() override;
    // The open question of reject(), if any.
    ConfirmationSheet *discardConfirmation() const;

  Q_SIGNALS:
    // "Run…" on the image the build made.
    void runRequested(const QString &reference);

  protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    QLayout *buildButtons();
    void startBuild();
    void showForm();
    void updateButtons();

    BuildArea *m_build;
    DiscardQuestion *m_discard = nullptr;
    BuildRequest m_initial; // what the options page opened with
    QStackedWidget *m_pages;
    QScrollArea *m_formPage;
    BuildForm *m_form;
    BuildStepsView *m_stepsView;
    QLabel *m_problem;
    QPushButton *m_close;
    QPushButton *m_newBuild;
    QPushButton *m_cancelBuild;
    QPushButton *m_run;
    QPushButton *m_start;
};

} // namespace moorline
