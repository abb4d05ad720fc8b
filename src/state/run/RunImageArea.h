#pragma once

#include "cli/CLIResult.h"
#include "records/ListRecords.h"
#include "records/RunConfiguration.h"
#include "state/window/AreaContext.h"

#include <QObject>
#include <QProperty>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

namespace moorline {

class ContainersArea;
class EntrypointScripts;
class VolumesArea;

// What one image run did: the arguments it ran with and the tool's result, or nothing
// when the reference was refused and nothing ran.
struct RunImageOutcome {
    QStringList arguments;
    std::optional<CLIResult> result;
};

// Running an image with the options of the run sheet, and recreating a container with new
// resources. After a run the container list is reloaded, a refused ownership change is
// answered with the commands that fix it, and the new container's named volumes are given
// to its user.
class RunImageArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastRunContainerName READ lastRunContainerName NOTIFY lastRunContainerNameChanged)
    Q_PROPERTY(bool isRunningImage READ isRunningImage NOTIFY isRunningImageChanged)

  public:
    RunImageArea(AreaContext context, EntrypointScripts *scripts, ContainersArea *containers,
                 VolumesArea *volumes, QObject *parent = nullptr);

    // The name given to the most recent run; empty after a run without one.
    QString lastRunContainerName() const { return m_lastRunContainerName; }
    // True while runImage is preparing or running (several runs count as one).
    bool isRunningImage() const { return m_isRunningImage; }

    QCoro::Task<> runImage(QString reference, RunImageConfig config);
    // runImage, giving what it ran and the result.
    QCoro::Task<RunImageOutcome> runImageWithOutcome(QString reference, RunImageConfig config);
    // Stops and deletes the container, then runs its image again with the same name, ports,
    // mounts, environment, command and entrypoint script, and the typed CPU and memory texts.
    QCoro::Task<> recreateContainer(ContainerListItem container, QString cpus, QString memory);

    // Creates the missing host folders of the bind mounts; a failure shows in the console.
    void createVolumeHostDirectories(const QList<RunVolumeMapping> &volumes);
    // The command for an image whose entrypoint is replaced: what its own script runs, else Apache's.
    QCoro::Task<QStringList> fallbackCommand(QString reference);
    // The remembered run name, else the last container the tool lists.
    QCoro::Task<std::optional<QString>> latestContainerName();

    // A run under this name (empty: without a name) has just been started elsewhere.
    void noteRunContainerName(const QString &name);
    // After a run: appends the remedy to the run's recorded error when the run's message or the
    // container's log tells of a refused ownership change.
    QCoro::Task<> showPermissionRemedy(QString containerName, QStringList hostPaths);
    // Gives each named volume to the user of the container, when that container is running.
    QCoro::Task<> fixNamedVolumes(QString containerName, QStringList volumeNames);

  Q_SIGNALS:
    void lastRunContainerNameChanged();
    void isRunningImageChanged();

  private:
    void countRun(int change);

    AreaContext m_context;
    int m_activeRuns = 0;
    EntrypointScripts *m_scripts;
    ContainersArea *m_containers;
    VolumesArea *m_volumes;
    Q_OBJECT_BINDABLE_PROPERTY(RunImageArea, QString, m_lastRunContainerName,
                               &RunImageArea::lastRunContainerNameChanged)
    Q_OBJECT_BINDABLE_PROPERTY(RunImageArea, bool, m_isRunningImage, &RunImageArea::isRunningImageChanged)
};

} // namespace moorline
