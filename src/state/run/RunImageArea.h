#pragma once

#include "cli/CLIResult.h"
#include "records/ContainerSettings.h"
#include "records/ListRecords.h"
#include "records/RunConfiguration.h"
#include "state/containers/EntrypointScriptGuard.h"
#include "state/window/AreaContext.h"

#include <QObject>
#include <QProperty>
#include <QSet>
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
    // The lists reloaded (silently) afterwards; then the named volumes the run created are
    // given to the container's user.
    Reload reload = Reload::Containers;
    QStringList namedVolumes;
    // The volumes that existed before the run (volumesBeforeRun): their files keep their owners
    // (a database's files stay the database's). None: not known, so no volume is changed.
    std::optional<QSet<QString>> volumesBefore;
};

// What an edit or a copy is asked to do beyond the settings.
struct RecreateChoices {
    // A file to keep a copy of the container's own files in first (`export -o`); empty: none.
    QString exportPath;
    // Whether the bind mounts' missing host folders may be created; without it the flow stops
    // before anything runs and names them.
    bool createMissingFolders = false;
};

// How an edit or a copy ended, for the sheet that started it.
struct RecreateOutcome {
    enum class Kind {
        Done,
        // Refused or failed: message says why and what became of the container.
        Failed,
        // Nothing ran: these host folders do not exist (message asks before creating them).
        FoldersMissing,
        // The copy of the files failed; the container is as it was (message asks whether to go on).
        ExportFailed,
    };
    Kind kind = Kind::Done;
    QString message;
    QStringList missingFolders;
};

// Running an image with the options of the run sheet, editing a container by making it again
// with new settings, and duplicating one; also what the run flows share (preparing a run and
// what follows it). After a run the container list is reloaded, a refused ownership change is answered with
// the commands that fix it, and the named volumes the run created are given to the new container's user.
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
    // The containers and images as their lists have them now (what an edit sheet compares with).
    QList<ContainerListItem> listedContainers() const;
    QList<ImageListItem> listedImages() const;

    QCoro::Task<> runImage(QString reference, RunImageConfig config);
    // runImage, giving what it ran and the result.
    QCoro::Task<RunImageOutcome> runImageWithOutcome(QString reference, RunImageConfig config);
    // editContainer with the container's settings and the typed CPU and memory texts (empty:
    // the tool's default).
    QCoro::Task<> recreateContainer(ContainerListItem container, QString cpus, QString memory);
    // Makes the container again with the edited settings, in an order that keeps a way back
    // (RunImageAreaRecreate.cpp): values the tool would refuse stop it before anything runs;
    // the new settings are proven first by creating a container with them (under the new name,
    // or a passing one) and deleting it again; then the container is stopped, deleted and made
    // again (run when it was running, created when not). When that fails, the container is
    // created again from the settings it had and started if it was running; the console says
    // what failed and what became of it. Volumes are only ever attached again, never changed.
    // A bind mount's missing host folder is created only when the choices allow it; with an
    // export path the container's own files (its writable disk, which the delete removes) are
    // copied there after the proof, and a failed copy stops the edit before the container is
    // touched.
    QCoro::Task<RecreateOutcome> editContainer(ContainerListItem container, ContainerSettings edited,
                                               RecreateChoices choices = {});
    // Creates a new container with the settings (see duplicateSettings), not started; the
    // original is left alone. Missing host folders as for editContainer.
    QCoro::Task<RecreateOutcome> duplicateContainer(ContainerSettings settings, RecreateChoices choices = {});

    // The command for an image whose entrypoint is replaced: what its own script runs, else Apache's.
    QCoro::Task<QStringList> fallbackCommand(QString reference);
    // What the run flows share. The custom script when one is given, else a script written for
    // the key (an image reference), protected while the result is kept; empty when it could not
    // be written (the console says why).
    ProtectedScript entrypointScript(const QString &customPath, const QString &key);
    // Creates the missing host folders of a run's mounts, then pauses before the run. The
    // console names the folders it created, or says why one could not be.
    QCoro::Task<> createHostFolders(QStringList hostPaths);
    // The volumes the tool lists before a run that mounts the named volumes (none mounted: an
    // empty set, and nothing runs), for StartedRun::volumesBefore.
    QCoro::Task<std::optional<QSet<QString>>> volumesBeforeRun(QStringList namedVolumes);
    // The tool has no restart policies: says in the console (a line added to the run's output and
    // log entry) what became of a restart option among the typed words, and keeps
    // "--restart unless-stopped" as the wish to start `started` (the container a successful run
    // started) when the app starts. Gives the line said, if any.
    std::optional<QString> keepRestartPolicy(const QStringList &typed, const std::optional<QString> &started);
    // Releases the run's script, appends the remedy for a refused ownership change to the run's
    // recorded error, reloads, and fixes the named volumes the run created.
    QCoro::Task<> followUpRun(StartedRun run);

  Q_SIGNALS:
    void isRunningImageChanged();

  private:
    // What the delete before a recreate's run did, and for a kept container what was noted.
    struct Removal {
        enum class Kind { Deleted, Missing, Kept } kind;
        QString note;
    };
    // A recorded run and the error the console showed for it.
    struct RecordedRun {
        CLIResult result;
        QString shownError;
    };
    // A container as it was before an edit.
    struct SavedContainer {
        ContainerSettings settings;
        bool running = false;
    };

    void countRun(int change);
    // The run's arguments, the command completed for a replaced entrypoint; pauses after a
    // written script.
    QCoro::Task<QStringList> prepareImageRun(QString image, RunImageConfig config, QString scriptPath);
    // Inspects the container; none (the console says why) when that fails.
    QCoro::Task<std::optional<SavedContainer>> savedContainer(QString key);
    // Proves, checks, copies the files when asked, stops, deletes and makes the container
    // again; restores it on failure.
    QCoro::Task<RecreateOutcome> replaceContainer(QString key, ContainerSettings edited, QString exportPath);
    // Creates a container with the settings under a name that is free, then deletes it; the
    // console's error of a refusal, or none. The sockets the container publishes itself while it
    // runs (running) are proven at free paths.
    QCoro::Task<std::optional<QString>> proveSettings(ContainerSettings edited, QString key,
                                                     QList<PublishedSocket> running);
    // Copies the container's own files to the file; none, or what to ask when that failed.
    QCoro::Task<std::optional<QString>> exportFiles(QString key, bool running, QString path);
    // Stops (when running) and deletes the container; a failed delete is noted on its own log
    // entry and a container that was running is started again.
    QCoro::Task<Removal> removeForRecreate(QString key, bool running);
    // Creates the container again from its saved settings, starts it when it was running, and
    // notes both outcomes (the note is returned).
    QCoro::Task<QString> restoreContainer(SavedContainer saved, QString failure);
    // Runs the tool and records the result at once, with the note after a failure.
    QCoro::Task<RecordedRun> runAndRecord(QStringList args, QString failureNote);
    // Appends the remedy to the run's recorded error when the run's message or the
    // container's log tells of a refused ownership change.
    QCoro::Task<> showPermissionRemedy(QString containerName, QStringList hostPaths);
    // Gives each named volume the run created to the user of the container, when that
    // container is running.
    QCoro::Task<> fixCreatedVolumes(QString containerName, QStringList volumeNames,
                                    std::optional<QSet<QString>> volumesBefore);

    AreaContext m_context;
    int m_activeRuns = 0;
    EntrypointScripts *m_scripts;
    ContainersArea *m_containers;
    ImagesArea *m_images;
    VolumesArea *m_volumes;
    Q_OBJECT_BINDABLE_PROPERTY(RunImageArea, bool, m_isRunningImage, &RunImageArea::isRunningImageChanged)
};

} // namespace moorline
