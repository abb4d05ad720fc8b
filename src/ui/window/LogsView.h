#pragma once

#include <QWidget>

class QLabel;
class QMenu;

namespace moorline {

class CommandConsole;
class LogEntriesTableModel;
class PlatformActions;
class ResourceTable;
class RoundedPanel;
class ScrollingText;

// The command log: every recorded run with its time and how it ended, and the selected
// run's output and standard error below the table. A row's context menu copies its command
// (a line a shell runs as it ran).
class LogsView : public QWidget {
    Q_OBJECT
  public:
    // `platform` copies to the clipboard; without one nothing is copied.
    explicit LogsView(CommandConsole *console, PlatformActions *platform = nullptr,
                      QWidget *parent = nullptr);

    ResourceTable *table() const { return m_table; }
    // The rows' context menu ("Copy Command").
    QMenu *rowMenu() const { return m_rowMenu; }

  private:
    QWidget *buildDetail();
    void buildRowMenu();
    void updateDetail();

    CommandConsole *m_console;
    PlatformActions *m_platform;
    QMenu *m_rowMenu;
    LogEntriesTableModel *m_rows;
    ResourceTable *m_table;
    RoundedPanel *m_detail;
    ScrollingText *m_output;
    QLabel *m_errorHeading;
    ScrollingText *m_error;
};

} // namespace moorline
