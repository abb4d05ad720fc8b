#pragma once

#include "ui/widgets/Widgets.h"

#include <optional>

class QLabel;
class QToolButton;

namespace moorline {

class CommandConsole;
class ScrollingText;

// The last command, its error and its output, at the bottom of most tabs, under a one-line
// header. The header names the command that runs now, or, collapsed, the last one; a click on
// it shows or hides the rest. The panel collapses to its header by itself when it has nothing
// to show and when it shows a list's reload (the list above is that output); any other result
// and every failure open it. A choice made with the header holds until the next command.
class ConsolePanel : public RoundedPanel {
    Q_OBJECT
  public:
    explicit ConsolePanel(CommandConsole *console, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    // The header's button that shows or hides the rest.
    QToolButton *toggleButton() const { return m_toggle; }
    // The header line: what runs, or the last command while collapsed.
    QLabel *summaryLabel() const { return m_summary; }
    // The height of the header alone, and of the whole panel with its content.
    int headerHeight() const;
    int wantedHeight() const;

    // Whether a console showing `command` without an error opens by itself.
    static bool opensFor(const QString &command, const QString &output, const QString &error);

  Q_SIGNALS:
    // The panel was expanded or collapsed, or its content changed.
    void wantedHeightChanged();

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *buildHeader();
    QWidget *buildBody();
    void update();
    void updateSummary();
    void toggle();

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
    // The user's choice with the header and the command it was made for.
    std::optional<bool> m_chosen;
    QString m_chosenFor;
    bool m_stale = true;
};

} // namespace moorline
