#pragma once

#include "state/stats/DiskUsage.h"
#include "state/window/AreaContext.h"
#include "state/window/CommandConsole.h"
#include "state/window/ReloadOrder.h"

#include <QList>
#include <QObject>
#include <QProperty>

#include <qcorotask.h>

namespace moorline {

class ContainersArea;
class ImagesArea;
class NetworksArea;
class VolumesArea;

// What "Reclaim Space" is to remove: the kinds of its plan the user left checked.
struct ReclaimChoice {
    bool stoppedContainers = true;
    bool untaggedImages = true;
    bool unusedTaggedImages = false;
    bool unusedVolumes = false; // volumes hold data: never without asking
    bool unusedNetworks = true;
};

// The disk the container system uses (`system df --format json`) and reclaiming what nothing
// uses: the prunes, one after another, each recorded in the command log.
class DiskArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::DiskUsageKind> diskUsage READ diskUsage NOTIFY diskUsageChanged)
    Q_PROPERTY(bool isReclaiming READ isReclaiming NOTIFY isReclaimingChanged)

  public:
    static inline const QStringList dfArguments{QStringLiteral("system"), QStringLiteral("df"),
                                                QStringLiteral("--format"), QStringLiteral("json")};

    DiskArea(AreaContext context, ContainersArea *containers, ImagesArea *images, VolumesArea *volumes,
             NetworksArea *networks, QObject *parent = nullptr);

    QList<DiskUsageKind> diskUsage() const { return m_diskUsage; }
    bool isReclaiming() const { return m_isReclaiming; }
    // What would go, from the lists the window holds now.
    ReclaimPlan reclaimPlan() const;

    // Asks the tool again; recorded when shown. A failed run or an answer that cannot be read
    // keeps the figures and says so (silently: once until a reading succeeds again).
    QCoro::Task<> refreshDiskUsage(ReloadRecording recording);
    // Runs the prunes (and the delete of unused tagged images) for the chosen kinds of the
    // plan that have something to remove, then reloads the lists and the figures.
    QCoro::Task<> reclaimSpace(ReclaimChoice choice, ReclaimPlan plan);

  Q_SIGNALS:
    void diskUsageChanged();
    void isReclaimingChanged();

  private:
    QList<QStringList> reclaimCommands(const ReclaimChoice &choice, const ReclaimPlan &plan) const;
    void reportOnce(const ConsoleEntry &entry);

    AreaContext m_context;
    ContainersArea *m_containers;
    ImagesArea *m_images;
    VolumesArea *m_volumes;
    NetworksArea *m_networks;
    ReloadOrder m_order;
    bool m_failureReported = false;
    Q_OBJECT_BINDABLE_PROPERTY(DiskArea, QList<DiskUsageKind>, m_diskUsage, &DiskArea::diskUsageChanged)
    Q_OBJECT_BINDABLE_PROPERTY(DiskArea, bool, m_isReclaiming, &DiskArea::isReclaimingChanged)
};

} // namespace moorline
