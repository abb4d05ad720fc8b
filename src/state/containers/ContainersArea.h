#pragma once

#include "records/ListRecords.h"
#include "state/window/AreaContext.h"
#include "state/window/ListPreparation.h"
#include "state/window/ListStatus.h"
#include "state/window/ReloadOrder.h"

#include <QList>
#include <QObject>
#include <QProperty>
#include <QSet>

#include <qcorotask.h>

#include <optional>

namespace moorline {

class EntrypointScripts;

// Whether a containers reload stores the running containers as those to start again at the
// next launch.
enum class RunningContainers { LeaveRemembered, Remember };

// The containers list, the containers remembered as running and the auto-start set.
class ContainersArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::ContainerListItem> containers READ containers NOTIFY containersChanged)

  public:
    // The list command: the containers, stopped ones too as JSON.
    static inline const QStringList listArguments{QStringLiteral("list"), QStringLiteral("--all"),
                                                  QStringLiteral("--format"), QStringLiteral("json")};

    ContainersArea(AreaContext context, EntrypointScripts *scripts, QObject *parent = nullptr);

    QList<ContainerListItem> containers() const { return m_containers; }
    // Whether the list is out of date because the container system is not running.
    ListStatus &listStatus() { return m_listStatus; }
    // Whether a reload has given the list as the tool holds it (none has while the service is down).
    bool hasReadList() const { return m_hasReadList; }
    // Where the list's views leave how they prepare rows, and find the rows reloads prepared.
    ListPreparation<ContainerListItem> &listPreparation() { return m_listPreparation; }

    // Reloads the list (recorded in the console when shown), then removes the entrypoint
    // scripts no container mounts any more, then, when asked, remembers the running containers.
    QCoro::Task<> refreshContainers(ReloadRecording recording, RunningContainers running);
    // Starts the auto-start containers that were running at the last remembering reload (all
    // of them when none was remembered yet). A wish stays until it is removed or its container
    // is deleted: one whose container a list read from the tool no longer shows is dropped.
    QCoro::Task<> autoStartContainers();
    // The wish to start a container (by its key) when the app starts.
    void addAutoStart(const QString &key);
    void removeAutoStart(const QString &key);

    // Each runs the tool on the container (by its name, or its id when the name is empty),
    // then reloads the list silently, remembering the running containers.
    QCoro::Task<> startContainer(ContainerListItem container);
    QCoro::Task<> stopContainer(ContainerListItem container);
    // Also drops the container's auto-start wish once the list no longer shows it (a failed
    // delete keeps both) and the scripts no container mounts any more.
    // A container the record shows running is deleted with --force (the tool stops it first;
    // it refuses a running container otherwise): ask the user before.
    QCoro::Task<> deleteContainer(ContainerListItem container);
    // The same for several containers (ContainersAreaBatch.cpp), one of them as above: one
    // `stop a b c` or `delete a b c` (with --force when a record shows one running), a start
    // each (the tool starts one container a run), recorded as one entry; the console names
    // the containers that failed and why.
    QCoro::Task<> startContainers(QList<ContainerListItem> containers);
    QCoro::Task<> stopContainers(QList<ContainerListItem> containers);
    QCoro::Task<> deleteContainers(QList<ContainerListItem> containers);
    // "Clean Up Inactive": deletes by name the containers its confirmation listed as not
    // running (`delete a b c`, ContainersAreaBatch.cpp), except those the list read just
    // before shows running now or no longer shows, which the result names; then the scripts no
    // container mounts any more go.
    QCoro::Task<> cleanUpInactive(QList<ContainerListItem> listed);
    // Shows the container's data folder in the file viewer (found by folder key, name or id).
    void openContainerFolder(const ContainerListItem &container);
    // Shows the container's host bind mounts in the file viewer, all selected at once.
    void openBindMounts(const ContainerListItem &container);
    // Opens a terminal with a shell in the container (see containerShellCommand); without a
    // terminal the console says so and gives the command to copy.
    void openShell(const ContainerListItem &container);

  Q_SIGNALS:
    void containersChanged();

  private:
    // `plainResult` is shown for a run that prints nothing of its own, the container's key
    // put in for %1.
    QCoro::Task<> runOnContainer(QString verb, ContainerListItem container, QString plainResult);
    // Runs the tool, then reloads the list silently, remembering the running containers.
    QCoro::Task<> runThenReload(QStringList args, QString plainResult);
    std::optional<ContainerListItem> findContainer(const QString &key) const;
    // Drops the wishes of the containers a delete was asked for that the list no longer shows.
    void removeAutoStartOfDeleted(const QStringList &keys);

    AreaContext m_context;
    EntrypointScripts *m_scripts;
    ReloadOrder m_containerReloads;
    bool m_hasReadList = false;
    ListStatus m_listStatus{this};
    ListPreparation<ContainerListItem> m_listPreparation{this};
    Q_OBJECT_BINDABLE_PROPERTY(ContainersArea, QList<ContainerListItem>, m_containers,
                               &ContainersArea::containersChanged)
};

// How the tool and the settings address a container: its name, or its id when the name is empty.
QString containerKey(const ContainerListItem &container);
// Whether the record's state says running (in any letter case).
bool isRunningContainer(const ContainerListItem &container);
// The containers "Clean Up Inactive" offers: those not running, in list order.
QList<ContainerListItem> inactiveContainers(const QList<ContainerListItem> &containers);
// Whether there is any such container (without copying them).
bool hasInactiveContainer(const QList<ContainerListItem> &containers);
// What "Open Shell" runs: the tool's exec with a terminal, bash when the image has it.
QStringList containerShellCommand(const QString &toolPath, const QString &containerId);
// Opens a terminal window running the command (an argument vector) and records it under the
// label: `opened` as its output, or, when no terminal could be started, the line to run in one.
void openInTerminal(const AreaContext &context, const QString &label, const QStringList &command,
                    const QString &opened);
// The keys of the containers whose state says running (in any letter case), without duplicates.
QSet<QString> runningContainerKeys(const QList<ContainerListItem> &containers);

} // namespace moorline
