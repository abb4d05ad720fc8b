#pragma once

#include "cli/CLIResult.h"
#include "state/containers/EntrypointScriptGuard.h"
#include "state/window/AreaContext.h"
#include "state/window/CommandConsole.h"

#include <QObject>
#include <QProperty>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

namespace moorline {

class RunImageArea;

// Running a pasted command line (typically `docker run ...`) as a `container` invocation,
// with its output shown while it runs.
class CommandImportArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunningCommand READ isRunningCommand NOTIFY isRunningCommandChanged)
    Q_PROPERTY(QString commandStatusText READ commandStatusText NOTIFY commandStatusTextChanged)
    Q_PROPERTY(QStringList terminalCommand READ terminalCommand NOTIFY terminalCommandChanged)

  public:
    // While a command runs, the console keeps at most this many of the newest characters
    // of each stream; the whole output is shown once it has finished.
    static constexpr qsizetype liveOutputLimit = 40000;

    CommandImportArea(AreaContext context, RunImageArea *runImage, QObject *parent = nullptr);

    // True from the start of a non-empty command until its follow-up work has finished.
    bool isRunningCommand() const { return m_isRunningCommand; }
    // The last line the running command printed ("Running command..." before it prints).
    QString commandStatusText() const { return m_commandStatusText; }
    // The arguments of the last command given, when it needs a terminal (`run -it`): what
    // openTerminalCommand runs. Empty otherwise.
    QStringList terminalCommand() const { return m_terminalCommand; }

    // Splits the text into arguments, drops a docker/container prefix and the restart
    // option, refuses a docker command other than run, options the tool does not have and
    // CPU and memory values it would refuse (nothing runs then), offers a terminal for a
    // command that needs one (nothing runs either), optionally replaces the entrypoint by a
    // script, runs it, then records an auto-start wish for "--restart unless-stopped" (the console says
    // what became of any restart option), reloads the lists and fixes the ownership of the new container's
    // named volumes. The console and the log name the command by the arguments that ran.
    QCoro::Task<> runImportedCommand(QString text, bool overrideEntrypoint, QString customEntrypointPath);
    // Says in the console that the text holds no run command (and so no image whose
    // entrypoint could be replaced).
    void reportMissingRunCommand();
    // Opens a terminal window running the offered terminal command (its "~" expanded, as the
    // tool takes paths literally), as Open Shell does, and withdraws the offer.
    void openTerminalCommand();
    // Withdraws the offer (the command it was made for was changed).
    void withdrawTerminalCommand();

  Q_SIGNALS:
    void isRunningCommandChanged();
    void commandStatusTextChanged();
    void terminalCommandChanged();

  private:
    // The arguments to run, the script written for them and the user's host folders they
    // mount (the script's mount is none of them).
    struct PreparedCommand {
        QStringList arguments;
        ProtectedScript script;
        QStringList hostPaths;
    };

    void countCommand(int change);
    // What the console shows for a line that is refused before anything runs, if it is.
    std::optional<ConsoleEntry> refusal(const QStringList &typed, const QStringList &cleaned) const;
    // Replaces the entrypoint when asked, creates the missing host folders and completes the
    // command of a replaced entrypoint.
    QCoro::Task<PreparedCommand> prepareCommand(QStringList args, bool overrideEntrypoint,
                                                QString customEntrypointPath);
    // Runs the command under the label, showing the newest output while it runs and the whole
    // result at the end.
    QCoro::Task<CLIResult> runShowingOutput(QStringList args, QString label);

    AreaContext m_context;
    RunImageArea *m_runImage;
    int m_activeCommands = 0;
    Q_OBJECT_BINDABLE_PROPERTY(CommandImportArea, bool, m_isRunningCommand,
                               &CommandImportArea::isRunningCommandChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandImportArea, QString, m_commandStatusText,
                               &CommandImportArea::commandStatusTextChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandImportArea, QStringList, m_terminalCommand,
                               &CommandImportArea::terminalCommandChanged)
};

} // namespace moorline
