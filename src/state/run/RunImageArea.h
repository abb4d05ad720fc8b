#pragma once

#include "cli/CLIResult.h"
#include "records/ListRecords.h"
#include "records/RunConfiguration.h"
#include "state/containers/EntrypointScriptGuard.h"
#include "state/window/AreaContext.h"

#include <QObject>
#include <QProperty>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace moorline {

class ContainersArea;
class EntrypointScripts;
class ImagesArea;
class VolumesArea;

// What one image run did: the arguments it ran with and the tool's result, or nothing
// when the reference or a value was refused and nothing ran.
struct RunImageOutcome {
    QStringList arguments;
    std::optional<CLIResult> result;
};

// What follows a run that may have started a container (an image run or an imported command).
struct StartedRun {
    enum class Reload { Nothing, Containers, ContainersAndImages };

    // The run's script, protected until the run's tool call has finished (followUpRun lets it go).
    ProtectedScript script;
    // The container the run started: the name it gave, else the id the tool printed; none when
    // neither tells (a foreground run without a name, a failed one).
    std::optional<QString> containerName;
    // Told the container's name once it is known (none when the tool lists no container).
    std::function<void(const std::optional<QString> &)> whenNamed;
    // Whether the run's message and the container's log are read for a refused ownership
    // change; the remedy names these host folders.
    bool checkOwnership = true;
    QStringList hostPaths;
    // The lists reloaded (silently) afterwards; then the named volumes are given to the
    // container's user.
    Reload reload = Reload::Containers;
    QStringList namedVolumes;
};

// Running an image with the options of the run sheet, and recreating a container with new
// resources; also what the run flows share (preparing a run and what follows it). After a run
// the container list is reloaded, a refused ownership change is answered with the commands that
// fix it, and the new container's named volumes are given to its user.
class RunImageArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunningImage READ isRunningImage NOTIFY isRunningImageChanged)

  public:
    // After creating the missing host folders of a run's mounts: lets them reach the tool's
    // file sharing before the run mounts them.
    static constexpr std::chrono::seconds hostFolderPause{1};
    // After writing a replacement entrypoint script, for the same reason.
    static constexpr std::chrono::seconds entrypointScriptPause{1};

    RunImageArea(AreaContext context, EntrypointScripts *scripts, ContainersArea *containers,
                 ImagesArea *images, VolumesArea *volumes, QObject *parent = nullptr);

    // True while runImage is preparing or running (several runs count as one).
    bool isRunningImage() const { return m_isRunningImage; }

    QCoro::Task<> runImage(QString reference, RunImageConfig config);
    // runImage, giving what it ran and the result.
    QCoro::Task<RunImageOutcome> runImageWithOutcome(QString reference, RunImageConfig config);
    // Stops and deletes the container, then runs its image again with the same name, ports,
    // mounts, environment and process (see recreateArguments), and the typed CPU and memory
    // texts. Values the tool would refuse stop it before anything runs; a failed delete before
    // the new run.
    QCoro::Task<> recreateContainer(ContainerListItem container, QString cpus, QString memory);

    // The command for an image whose entrypoint is replaced: what its own script runs, else Apache's.
    QCoro::Task<QStringList> fallbackCommand(QString reference);
    // What the run flows share. The custom script when one is given, else a script written for
    // the key (an image reference), protected while the result is kept; empty when it could not
    // be written (the console says why).
    ProtectedScript entrypointScript(const QString &customPath, const QString &key);
    // Creates the missing host folders of a run's mounts (failures show in the console), then
    // pauses before the run.
    QCoro::Task<> createHostFolders(QStringList hostPaths);
    // Releases the run's script, appends the remedy for a refused ownership change to the run's
    // recorded error, reloads, and fixes the named volumes.
    QCoro::Task<> followUpRun(StartedRun run);

  Q_SIGNALS:
    void isRunningImageChanged();

  private:
    // What the delete before a recreate's run did.
    enum class Removal { Deleted, Missing, Kept };

    void countRun(int change);
    // The run's arguments, the command completed for a replaced entrypoint; pauses after a
    // written script.
    QCoro::Task<QStringList> prepareImageRun(QString image, RunImageConfig config, QString scriptPath);
    // Stops and deletes the container, then runs the arguments and follows the run up.
    QCoro::Task<> replaceContainer(QString key, QStringList args, JSONObject record);
    // Stops and deletes the container; a failed delete is noted on its own log entry.
    QCoro::Task<Removal> removeForRecreate(QString key);
    // Runs a recreate's arguments and records the result, a failure with what became of the
    // old container and the command that creates it again.
    QCoro::Task<CLIResult> runRecreate(QStringList args, QString key, Removal removal);
    // Appends the remedy to the run's recorded error when the run's message or the
    // container's log tells of a refused ownership change.
    QCoro::Task<> showPermissionRemedy(QString containerName, QStringList hostPaths);
    // Gives each named volume to the user of the container, when that container is running.
    QCoro::Task<> fixNamedVolumes(QString containerName, QStringList volumeNames);

    AreaContext m_context;
    int m_activeRuns = 0;
    EntrypointScripts *m_scripts;
    ContainersArea *m_containers;
    ImagesArea *m_images;
    VolumesArea *m_volumes;
    Q_OBJECT_BINDABLE_PROPERTY(RunImageArea, bool, m_isRunningImage, &RunImageArea::isRunningImageChanged)
};

} // namespace moorline
