#pragma once

#include "state/window/Clock.h"

#include <QDateTime>
#include <QFlags>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QFileSystemWatcher;

namespace moorline {

enum class FollowedList : unsigned { Containers = 1, Images = 2, Volumes = 4, Networks = 8 };
Q_DECLARE_FLAGS(FollowedLists, FollowedList)

} // namespace moorline

// At global scope: declared in the namespace, these would hide Qt's own operators there.
Q_DECLARE_OPERATORS_FOR_FLAGS(moorline::FollowedLists)

namespace moorline {

inline constexpr FollowedLists everyFollowedList =
    FollowedLists(FollowedList::Containers) | FollowedList::Images | FollowedList::Volumes | FollowedList::Networks;

// Which lists a change of the tool's data folder (or of one of its subfolders) may have changed.
// `relativeFolder` is the folder's path below the data folder ("" for the data folder itself).
FollowedLists listsChangedWithFolder(const QString &relativeFolder);

// Keeps the lists in step with what happens outside the window. The tool has no event stream,
// so whoever notices a change asks for the lists it concerns (the window becoming active, the
// live figures naming other running containers than the list); while the window is shown the
// tool's data folder is watched as well. The reloads are coalesced: one at a time, each at
// least `minimumGap` after the start of the one before, every list asked for meanwhile in it.
// While the window is hidden nothing is watched and nothing is asked.
class ListFollower : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds minimumGap{1000};
    using Reload = std::function<QCoro::Task<>(FollowedLists)>;

    ListFollower(std::shared_ptr<Clock> clock, Reload reload, QObject *parent = nullptr);
    ~ListFollower() override;

    // The tool's data folder; its list subfolders are watched where they exist and are readable.
    void setDataFolder(const QString &folder);
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // The folders watched now (none while hidden).
    QStringList watchedFolders() const;

    // Asks for the lists to be read again (ignored while the window is hidden).
    void request(FollowedLists lists);
    bool isReloading() const { return m_running; }

  Q_SIGNALS:
    // No reload runs or waits any more.
    void settled();

  private:
    QCoro::Task<> reloadWhilePending();
    void watch();
    void folderChanged(const QString &path);

    std::shared_ptr<Clock> m_clock;
    Reload m_reload;
    QString m_dataFolder;
    QFileSystemWatcher *m_watcher = nullptr; // only while shown
    bool m_shown = false;
    bool m_running = false;
    FollowedLists m_pending;
    QDateTime m_lastStart;
};

} // namespace moorline
