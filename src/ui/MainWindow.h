#pragma once

#include <QMainWindow>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace moorline {

class ContainerViewModel;

// The main window: service header, one tab per resource list, the command log and
// the console panel, all redrawn from the view model's properties.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(ContainerViewModel *model, QWidget *parent = nullptr);

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QWidget *buildHeader();
    QWidget *buildConsole();
    void connectLists();
    void updateHeader();
    void updateConsole();

    ContainerViewModel *m_model;
    bool m_loadStarted = false;
    QLabel *m_serviceLabel = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QTreeWidget *m_containers = nullptr;
    QTreeWidget *m_images = nullptr;
    QTreeWidget *m_volumes = nullptr;
    QTreeWidget *m_networks = nullptr;
    QTreeWidget *m_snapshots = nullptr;
    QTreeWidget *m_logs = nullptr;
    QLabel *m_lastCommand = nullptr;
    QLabel *m_lastError = nullptr;
    QPlainTextEdit *m_lastOutput = nullptr;
};

} // namespace moorline
