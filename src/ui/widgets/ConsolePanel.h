#pragma once

#include "ui/widgets/Widgets.h"

class QLabel;
class QToolButton;

namespace moorline {

class CommandConsole;
class ScrollingText;

// The last command, its error and its output, at the bottom of most tabs, under a one-line
// header. The header names the command that runs now, or, collapsed, the last one and how it
// ended; a click on it shows or hides the rest. Open or collapsed is the user's choice, kept in
// the settings and shared by every tab: a result leaves it as it is, and only a new failure
// opens it by itself (an error must be seen).
class ConsolePanel : public RoundedPanel {
    Q_OBJECT
  public:
    explicit ConsolePanel(CommandConsole *console, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    // The header's button that shows or hides the rest.
    QToolButton *toggleButton() const { return m_toggle; }
    // The header line: what runs, or the last command while collapsed.
    QLabel *summaryLabel() const { return m_summary; }
    // The height of the header alone.
    int headerHeight() const;

    // How a finished command ended, as the collapsed header says it: the error's first line,
    // the output's when it is plain text, or "Done".
    static QString resultText(const QString &output, const QString &error);

  Q_SIGNALS:
    // The panel was expanded or collapsed.
    void expandedChanged();

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *buildHeader();
    QWidget *buildBody();
    void update();
    void updateSummary();
    void toggle();
    void setExpanded(bool expanded);
    // Opens the panel when the console's error changes to a new one.
    void noticeFailure();

    CommandConsole *m_console;
    QWidget *m_header;
    QToolButton *m_toggle;
    QLabel *m_summary;
    QWidget *m_body;
    QLabel *m_command;
    QLabel *m_errorHeading;
    QLabel *m_error;
    QLabel *m_outputHeading;
    ScrollingText *m_output;
    bool m_expanded = false;
    bool m_stale = true;
};

} // namespace moorline
