#pragma once

#include <QMessageBox>
#include <QPointer>

#include "ui/system/InstallStatusSheet.h"
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace moorline {

class ContainerViewModel;

class PlatformActions;

// The content of a main window: the header, the service buttons and the nine tabs. It
// starts the first load when first shown and hosts the install prompts and progress sheet.
class ContentView : public QWidget {
    Q_OBJECT
  public:
    ContentView(ContainerViewModel *model, PlatformActions *platform, QWidget *parent = nullptr);

    ContainerViewModel *model() const { return m_model; }
    QTabWidget *tabs() const { return m_tabs; }
    // The prompt or sheet on screen, if any.
    QMessageBox *installPrompt() const { return m_installPrompt; }
    QMessageBox *homebrewPrompt() const { return m_homebrewPrompt; }
    InstallStatusSheet *installStatusSheet() const { return m_installSheet; }

    // Puts Homebrew's one-line installer on the clipboard and opens a terminal.
    void copyInstallCommand();
    // Shows the Image Search tab with its Registries sheet open.
    void showRegistries();

    static QString homebrewInstallCommand();

  Q_SIGNALS:
    // The first load started when the view was first shown has settled.
    void firstLoadFinished();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QWidget *buildHeader();
    QWidget *buildServiceRow();
    void buildTabs();
    void connectInstallation();
    void updateServiceButtons();
    void updateActivity();
    void showInstallPrompt();
    void showHomebrewPrompt();
    void showInstallStatus();

    ContainerViewModel *m_model;
    PlatformActions *m_platform;
    bool m_loadStarted = false;
    QTabWidget *m_tabs = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QProgressBar *m_activityBar = nullptr;
    QLabel *m_activityLabel = nullptr;
    QToolButton *m_stopActivityButton = nullptr;
    QPointer<QMessageBox> m_installPrompt;
    QPointer<QMessageBox> m_homebrewPrompt;
    QPointer<InstallStatusSheet> m_installSheet;
};

} // namespace moorline
