#pragma once

#include <QMainWindow>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTreeWidget;

namespace moorline {

class ContainerViewModel;
class ContainersTableModel;
class ImagesTableModel;
class VolumesTableModel;
class NetworksTableModel;

// The main window: service header, one tab per resource list, the command log and
// the console panel, all redrawn from the view model's properties.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(ContainerViewModel *model, QWidget *parent = nullptr);

  Q_SIGNALS:
    // The first load started when the window was first shown has settled.
    void firstLoadFinished();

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
    ContainersTableModel *m_containerRows = nullptr;
    ImagesTableModel *m_imageRows = nullptr;
    VolumesTableModel *m_volumeRows = nullptr;
    NetworksTableModel *m_networkRows = nullptr;
    QTreeWidget *m_snapshots = nullptr;
    QTreeWidget *m_logs = nullptr;
    QLabel *m_lastCommand = nullptr;
    QLabel *m_lastError = nullptr;
    QPlainTextEdit *m_lastOutput = nullptr;
};

} // namespace moorline
