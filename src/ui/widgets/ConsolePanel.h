#pragma once

#include "ui/widgets/Widgets.h"

class QLabel;

namespace moorline {

class CommandConsole;
class ScrollingText;

// The last command, its error and its output, at the bottom of most tabs. The error and
// output blocks show only when they have text; the output scrolls beyond 220 pixels.
class ConsolePanel : public RoundedPanel {
    Q_OBJECT
  public:
    explicit ConsolePanel(CommandConsole *console, QWidget *parent = nullptr);

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void update();

    CommandConsole *m_console;
    QLabel *m_command;
    QLabel *m_errorHeading;
    QLabel *m_error;
    QLabel *m_outputHeading;
    ScrollingText *m_output;
    bool m_stale = true;
};

} // namespace moorline
