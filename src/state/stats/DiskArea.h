#pragma once

#include "state/containers/ContainersArea.h"
#include "state/stats/DiskUsage.h"
#include "state/stats/ReclaimPlan.h"
#include "state/window/AreaContext.h"
#include "state/window/CommandConsole.h"
#include "state/window/ReloadOrder.h"

#include <QList>
#include <QObject>
#include <QProperty>

#include <qcorotask.h>

#include <optional>

namespace moorline {

class ImagesArea;
class NetworksArea;
class VolumesArea;

// What "Reclaim Space" is to remove: the kinds of its plan the user left checked.
struct ReclaimChoice {
    bool stoppedContainers = false; // they may hold what their user still wants
    bool untaggedImages = true;
    bool unusedTaggedImages = false;
    bool unusedVolumes = false; // volumes hold data: never without asking
    bool unusedNetworks = true;

    // The plan's names of the chosen kinds only.
    ReclaimPlan chosenFrom(const ReclaimPlan &plan) const;
};

// What the reclaim sheet offers, from lists read for it: the plan, and the images it names
// (their sizes).
struct ReclaimOffer {
    ReclaimPlan plan;
    QList<ImageListItem> images;
};

// The disk the container system uses (`system df --format json`) and reclaiming what nothing
// uses: deletes by name of exactly what the sheet listed, each recorded in the command log.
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

    // Asks the tool again; recorded when shown. A failed run or an answer that cannot be read
    // keeps the figures and says so (silently: once until a reading succeeds again).
    QCoro::Task<> refreshDiskUsage(ReloadRecording recording);
    // The figures (recorded when shown), then the window's lists, silently.
    QCoro::Task<> refreshDiskUsageAndLists(ReloadRecording recording);
    // Reads the figures and every list again (the machines too) and works out what would go;
    // none when a list could not be read, which the console says.
    QCoro::Task<std::optional<ReclaimOffer>> prepareReclaim();
    // Reads the lists again and deletes by name what the plan lists of the chosen kinds and
    // the lists still offer, volumes, networks, images, then containers; names in the result
    // what it kept (started since, used now, gone). Then reloads the lists and the figures.
    QCoro::Task<> reclaimSpace(ReclaimChoice choice, ReclaimPlan plan);

  Q_SIGNALS:
    void diskUsageChanged();
    void isReclaimingChanged();

  private:
    // Every list of the inventory, read without recording; none when one could not be read
    // (the console then says so, naming what `nothingDone` says was not done).
    QCoro::Task<std::optional<ReclaimInventory>> readInventory(QString nothingDone);
    QCoro::Task<> deleteByName(ReclaimPlan plan);
    // The window's lists, silently.
    QCoro::Task<> refreshLists(RunningContainers running);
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
