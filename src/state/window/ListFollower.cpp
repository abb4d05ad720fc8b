#include "state/window/ListFollower.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// The folders below the tool's data folder whose entries change with a list (one folder per
// container, volume and network; the image blobs), and the data folder itself, where the image
// reference table lives (and the stand-in's whole state).
const QStringList &watchedSubfolders()
{
    static const QStringList folders{u"containers"_s, u"volumes"_s, u"networks"_s, u"content"_s};
    return folders;
}

} // namespace

FollowedLists listsChangedWithFolder(const QString &relativeFolder)
{
    if (relativeFolder == u"containers")
        return FollowedList::Containers;
    if (relativeFolder == u"volumes")
        return FollowedList::Volumes;
    if (relativeFolder == u"networks")
        return FollowedList::Networks;
    if (relativeFolder == u"content")
        return FollowedList::Images;
    // The data folder itself: the image table, and whatever keeps the containers' state there.
    return FollowedLists(FollowedList::Containers) | FollowedList::Images;
}

ListFollower::ListFollower(std::shared_ptr<Clock> clock, Reload reload, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_reload(std::move(reload))
{
}

ListFollower::~ListFollower() = default;

void ListFollower::setDataFolder(const QString &folder)
{
    m_dataFolder = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    delete m_watcher; // the old folder's watches go with it
    m_watcher = nullptr;
    if (m_shown)
        watch();
}

void ListFollower::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown) {
        watch();
        return;
    }
    // Hidden: no watch is left to wake the application.
    delete m_watcher;
    m_watcher = nullptr;
}

QStringList ListFollower::watchedFolders() const
{
    return m_watcher ? m_watcher->directories() : QStringList();
}

// Watches the data folder and those of its list folders that exist now; a folder made later is
// added when the data folder changes.
void ListFollower::watch()
{
    if (m_dataFolder.isEmpty() || !QFileInfo(m_dataFolder).isReadable())
        return;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ListFollower::folderChanged);
    }
    QStringList missing;
    const QStringList watched = m_watcher->directories();
    for (const QString &folder : QStringList{QString()} + watchedSubfolders()) {
        const QString path = folder.isEmpty() ? m_dataFolder : m_dataFolder + u'/' + folder;
        if (!watched.contains(path) && QFileInfo(path).isDir() && QFileInfo(path).isReadable())
            missing.append(path);
    }
    if (!missing.isEmpty())
        m_watcher->addPaths(missing);
}

void ListFollower::folderChanged(const QString &path)
{
    const QString relative = QDir(m_dataFolder).relativeFilePath(path);
    if (relative == u".") {
        watch(); // a list folder may have appeared
        request(listsChangedWithFolder(QString()));
        return;
    }
    request(listsChangedWithFolder(relative));
}

void ListFollower::request(FollowedLists lists)
{
    if (!m_shown || !lists)
        return;
    m_pending |= lists;
    if (!m_running)
        reloadWhilePending();
}

QCoro::Task<> ListFollower::reloadWhilePending()
{
    QPointer<ListFollower> self(this);
    m_running = true;
    while (m_pending && m_shown) {
        if (m_lastStart.isValid()) {
            const auto since = std::chrono::milliseconds(m_lastStart.msecsTo(m_clock->now()));
            if (since < minimumGap) {
                const std::chrono::milliseconds wait = minimumGap - since;
                const std::shared_ptr<Clock> clock = m_clock;
                co_await clock->sleep(wait);
                if (!self)
                    co_return;
                if (!m_shown)
                    break;
            }
        }
        const FollowedLists lists = m_pending;
        m_pending = {};
        m_lastStart = m_clock->now();
        co_await m_reload(lists);
        if (!self)
            co_return;
    }
    m_pending = {};
    m_running = false;
    Q_EMIT settled();
}

} // namespace moorline
