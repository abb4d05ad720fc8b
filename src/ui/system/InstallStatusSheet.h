#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace moorline {

class CommandConsole;
class InstallArea;
class ScrollingText;

// Installation progress: the last command, its output and its error while the tool is
// installed (Homebrew's as it arrives). It closes itself when the installation ends.
class InstallStatusSheet : public QDialog {
    Q_OBJECT
  public:
    InstallStatusSheet(InstallArea *install, CommandConsole *console, QWidget *parent = nullptr);

  private:
    void update();

    InstallArea *m_install;
    CommandConsole *m_console;
    QProgressBar *m_progress;
    QLabel *m_commandHeading;
    QLabel *m_command;
    QLabel *m_outputHeading;
    ScrollingText *m_output;
    QLabel *m_errorHeading;
    ScrollingText *m_error;
};

} // namespace moorline
