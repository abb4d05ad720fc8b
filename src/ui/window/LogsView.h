#pragma once

#include <QWidget>

class QLabel;

namespace moorline {

class CommandConsole;
class LogEntriesTableModel;
class ResourceTable;
class RoundedPanel;
class ScrollingText;

// The command log: every recorded run with its time, and the selected run's output and
// error below the table.
class LogsView : public QWidget {
    Q_OBJECT
  public:
    explicit LogsView(CommandConsole *console, QWidget *parent = nullptr);

    ResourceTable *table() const { return m_table; }

  private:
    void updateDetail();

    CommandConsole *m_console;
    LogEntriesTableModel *m_rows;
    ResourceTable *m_table;
    RoundedPanel *m_detail;
    ScrollingText *m_output;
    QLabel *m_errorHeading;
    ScrollingText *m_error;
};

} // namespace moorline
