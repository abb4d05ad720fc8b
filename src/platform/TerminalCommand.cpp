#include "platform/TerminalCommand.h"

using namespace Qt::StringLiterals;

namespace moorline {

QList<TerminalLaunch> linuxTerminalLaunches(const QStringList &command, const QString &terminalVariable)
{
    QList<TerminalLaunch> launches;
    if (command.isEmpty())
        return launches;
    const auto add = [&](const QString &program, const QStringList &options) {
        for (const TerminalLaunch &known : std::as_const(launches)) {
            if (known.program == program)
                return;
        }
        launches.append({program, options + command});
    };
    // Debian's alternative takes -e followed by the command's words.
    add(u"x-terminal-emulator"_s, {u"-e"_s});
    const QString named = terminalVariable.trimmed();
    if (!named.isEmpty())
        add(named, {u"-e"_s});
    add(u"gnome-terminal"_s, {u"--"_s});
    add(u"konsole"_s, {u"-e"_s});
    add(u"xfce4-terminal"_s, {u"-x"_s});
    add(u"mate-terminal"_s, {u"-x"_s});
    add(u"kitty"_s, {});
    add(u"alacritty"_s, {u"-e"_s});
    add(u"foot"_s, {});
    add(u"xterm"_s, {u"-e"_s});
    return launches;
}

} // namespace moorline
