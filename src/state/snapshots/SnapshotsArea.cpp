#include "state/snapshots/SnapshotsArea.h"

#include "platform/Folders.h"
#include "state/snapshots/SnapshotImages.h"
#include "state/snapshots/SnapshotListing.h"
#include "state/system/ServiceArea.h"
#include "state/window/CommandConsole.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// Removes whatever is at path, recursively; gives the system's description of a failure.
// Nothing at the path is a failure too: the snapshot is not there to delete.
std::optional<QString> removeItem(const QString &path)
{
    const std::filesystem::path target(QFile::encodeName(path).toStdString());
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
        if (!error)
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        return QString::fromStdString(error.message()) + u": "_s + path;
    }
    std::filesystem::remove_all(target, error);
    if (error)
        return QString::fromStdString(error.message()) + u": "_s + path;
    return std::nullopt;
}

} // namespace

SnapshotsArea::SnapshotsArea(QObject *parent) : QObject(parent) {}

SnapshotsArea::SnapshotsArea(CommandConsole *console, ServiceArea *service, QObject *parent)
    : QObject(parent), m_console(console), m_service(service)
{
}

QString SnapshotsArea::refusedWhileRunningMessage()
{
    return tr("The container system is running and uses its snapshots. Stop the container system, "
              "then delete them.");
}

void SnapshotsArea::record(const QString &command, const QString &output, const QString &error)
{
    if (m_console)
        m_console->record(ConsoleEntry::note(command, output, error));
}

QCoro::Task<bool> SnapshotsArea::refusedWhileRunning(QString command)
{
    if (!m_service)
        co_return false;
    // Asked now: the system may have been started outside this window since it last looked.
    QPointer<SnapshotsArea> self(this);
    QPointer<ServiceArea> service(m_service);
    co_await service->checkServiceStatus();
    if (!self || !service)
        co_return true;
    if (!service->isServiceRunning())
        co_return false;
    record(command, QString(), refusedWhileRunningMessage());
    co_return true;
}

QCoro::Task<> SnapshotsArea::deleteSnapshot(SnapshotItem snapshot)
{
    const QString command = u"delete snapshot "_s + snapshot.name;
    QPointer<SnapshotsArea> self(this);
    if (co_await refusedWhileRunning(command) || !self)
        co_return;
    if (const auto failure = removeItem(snapshot.path))
        record(command, QString(), *failure);
    else
        record(command, u"Snapshot deleted."_s, QString());
    refreshSnapshots();
}

QCoro::Task<> SnapshotsArea::deleteAllSnapshots()
{
    const QString command = u"delete all snapshots"_s;
    // The folders listed when asked: one that appears while the status is asked stays.
    const QList<SnapshotItem> items = m_snapshots.value();
    QPointer<SnapshotsArea> self(this);
    if (co_await refusedWhileRunning(command) || !self)
        co_return;
    for (const SnapshotItem &item : items)
        removeItem(item.path); // a failure does not stop the others
    record(command, u"Snapshots deleted."_s, QString());
    refreshSnapshots();
}

void SnapshotsArea::refreshSnapshots()
{
    const QList<SnapshotItem> items = withImageNames(listSnapshotFolder(containerSnapshotsDirectory()),
                                                     snapshotImageNames(containerDataDirectory()));
    m_snapshots = items;
    if (items.isEmpty()) {
        QTimer::singleShot(0, this, &SnapshotsArea::snapshotSizesApplied);
        return;
    }
    // A watcher reports from the event loop even when the measurement is already done, so
    // the merge never runs inside this call. It merges into whatever the list holds by
    // then: rows removed meanwhile stay removed.
    auto *watcher = new QFutureWatcher<QHash<QString, QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        m_snapshots = withMeasuredSizes(m_snapshots.value(), watcher->result());
        watcher->deleteLater();
        Q_EMIT snapshotSizesApplied();
    });
    watcher->setFuture(QtConcurrent::run(&snapshotSizes, items));
}

} // namespace moorline
