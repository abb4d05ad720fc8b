#pragma once

#include "state/window/ContainerViewModel.h"

#include <QMainWindow>

namespace moorline {

class ContentView;
class PlatformActions;

// One main window with its own application state and content.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(ViewModelServices services = {}, QWidget *parent = nullptr);

    ContainerViewModel *model() const { return m_model; }
    ContentView *content() const { return m_content; }

  Q_SIGNALS:
    void closed();
    // The window has drawn itself for the first time (given once the drawing is done).
    void firstPainted();
    // The user asked to quit the application from this window (Ctrl+Q).
    void quitRequested();

  protected:
    void closeEvent(QCloseEvent *event) override;
    // A folder holding a Dockerfile or Containerfile dropped on the window opens the Build… sheet.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;

  private:
    ContainerViewModel *m_model;
    ContentView *m_content;
    bool m_painted = false;
};

} // namespace moorline
