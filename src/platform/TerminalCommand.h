#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace moorline {

// One way to start a terminal emulator that runs a command.
struct TerminalLaunch {
    QString program;
    QStringList arguments; // the terminal's own options, then the command word by word
    friend bool operator==(const TerminalLaunch &, const TerminalLaunch &) = default;
};

// The terminals of a Linux desktop to try in order, each running `command` as an argument
// vector: the desktop's choice (x-terminal-emulator), the program named by $TERMINAL
// (`terminalVariable`; a program name, never split or given to a shell), then the
// common ones. Empty for an empty command.
QList<TerminalLaunch> linuxTerminalLaunches(const QStringList &command, const QString &terminalVariable);

} // namespace moorline
