#pragma once

#include "state/window/AreaContext.h"

#include <QObject>
#include <QProperty>
#include <QString>

#include <qcorotask.h>

namespace moorline {

class ContainersArea;
class EntrypointScripts;
class ImagesArea;
class RunImageArea;

// Running a pasted command line (typically `docker run ...`) as a `container` invocation,
// with its output shown while it runs.
class CommandImportArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunningCommand READ isRunningCommand NOTIFY isRunningCommandChanged)
    Q_PROPERTY(QString commandStatusText READ commandStatusText NOTIFY commandStatusTextChanged)

  public:
    // While a command runs, the console keeps at most this many of the newest characters
    // of each stream; the whole output is shown once it has finished.
    static constexpr qsizetype liveOutputLimit = 40000;

    CommandImportArea(AreaContext context, EntrypointScripts *scripts, RunImageArea *runImage,
                      ContainersArea *containers, ImagesArea *images, QObject *parent = nullptr);

    // True from the start of a non-empty command until its follow-up work has finished.
    bool isRunningCommand() const { return m_isRunningCommand; }
    // The last line the running command printed ("Running command..." before it prints).
    QString commandStatusText() const { return m_commandStatusText; }

    // Splits the text into arguments, drops a docker/container prefix and the restart
    // option, optionally replaces the entrypoint by a script, runs it, then records an
    // auto-start wish for "--restart unless-stopped", reloads the lists and fixes the
    // ownership of the new container's named volumes.
    QCoro::Task<> runImportedCommand(QString text, bool overrideEntrypoint, QString customEntrypointPath);
    // Says in the console that the text holds no run command (and so no image whose
    // entrypoint could be replaced).
    void reportMissingRunCommand();

  Q_SIGNALS:
    void isRunningCommandChanged();
    void commandStatusTextChanged();

  private:
    AreaContext m_context;
    EntrypointScripts *m_scripts;
    RunImageArea *m_runImage;
    ContainersArea *m_containers;
    ImagesArea *m_images;
    int m_activeCommands = 0;
    Q_OBJECT_BINDABLE_PROPERTY(CommandImportArea, bool, m_isRunningCommand,
                               &CommandImportArea::isRunningCommandChanged)
    Q_OBJECT_BINDABLE_PROPERTY(CommandImportArea, QString, m_commandStatusText,
                               &CommandImportArea::commandStatusTextChanged)
};

} // namespace moorline
