#include "state/snapshots/SnapshotListing.h"
#include "state/snapshots/SnapshotsArea.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/time.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

class Snapshots : public ::testing::Test {
  protected:
    QString makeFolder(const QString &name, const QDateTime &modified, qint64 fileBytes = -1)
    {
        const QString path = root + u'/' + name;
        QDir().mkpath(path);
        if (fileBytes >= 0) {
            QFile file(path + u"/snapshot"_s);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(fileBytes, 'x'));
        }
        setModified(path, modified);
        return path;
    }

    static void setModified(const QString &path, const QDateTime &modified)
    {
        const timeval times[2] = {{modified.toSecsSinceEpoch(), 0}, {modified.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(utimes(QFile::encodeName(path).constData(), times), 0);
    }

    test::TempHome home;
    test::SimEnvironment sim{home};
    QString root = sim.appRoot() + u"/snapshots"_s;
};

} // namespace

TEST_F(Snapshots, MissingFolderGivesEmptyList)
{
    SnapshotsArea area;
    makeFolder(u"old"_s, QDateTime::currentDateTime());
    area.refreshSnapshots();
    ASSERT_EQ(area.snapshots().size(), 1);
    QDir(root).removeRecursively();
    area.refreshSnapshots();
    EXPECT_TRUE(area.snapshots().isEmpty());
}

TEST_F(Snapshots, ListsFoldersNewestFirstAndMeasuresInBackground)
{
    const QDate day(2026, 12, 1);
    makeFolder(u"ten"_s, QDateTime(day, QTime(10, 0)), 0);
    makeFolder(u"noon"_s, QDateTime(day, QTime(12, 0)), 1536);
    const QString eleven = makeFolder(u"eleven"_s, QDateTime(day, QTime(11, 0)));
    QDir().mkpath(eleven + u"/nested/deeper"_s);
    QFile deep(eleven + u"/nested/deeper/.hidden-file"_s);
    deep.open(QIODevice::WriteOnly);
    deep.write(QByteArray(512, 'y'));
    deep.close();
    setModified(eleven, QDateTime(day, QTime(11, 0)));
    makeFolder(u".hidden"_s, QDateTime(day, QTime(13, 0)), 10);
    QFile plain(root + u"/not-a-folder"_s);
    plain.open(QIODevice::WriteOnly);
    plain.close();
    // A link to a folder elsewhere is no snapshot: its size would be another folder's.
    const QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), root + u"/linked"_s));

    SnapshotsArea area;
    QSignalSpy applied(&area, &SnapshotsArea::snapshotSizesApplied);
    area.refreshSnapshots();

    // Listed at once with placeholders; the sizes are merged later, from the event loop.
    const QList<SnapshotItem> listed = area.snapshots();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].id, u"noon"_s);
    EXPECT_EQ(listed[1].id, u"eleven"_s);
    EXPECT_EQ(listed[2].id, u"ten"_s);
    for (const SnapshotItem &item : listed) {
        EXPECT_EQ(item.size, u"\u2014"_s);
        EXPECT_EQ(item.name, item.id);
        EXPECT_EQ(item.path, root + u'/' + item.id);
    }

    ASSERT_TRUE(applied.wait());
    const QList<SnapshotItem> measured = area.snapshots();
    EXPECT_EQ(measured[0].size, u"1.5 KB"_s);
    EXPECT_EQ(measured[1].size, u"512 B"_s);
    EXPECT_EQ(measured[2].size, u"0 B"_s);
}

TEST_F(Snapshots, RowRemovedWhileSizesAreMeasuredStaysRemoved)
{
    makeFolder(u"keep"_s, QDateTime(QDate(2026, 12, 1), QTime(10, 0)), 10);
    const QString removed = makeFolder(u"removed"_s, QDateTime(QDate(2026, 12, 1), QTime(11, 0)), 20);
    SnapshotsArea area;
    QSignalSpy applied(&area, &SnapshotsArea::snapshotSizesApplied);
    area.refreshSnapshots(); // measures both
    QDir(removed).removeRecursively();
    area.refreshSnapshots(); // lists one, before the first measurement is merged
    ASSERT_EQ(area.snapshots().size(), 1);
    qsizetype mostRows = 0;
    QObject::connect(&area, &SnapshotsArea::snapshotsChanged, &area,
                     [&] { mostRows = std::max(mostRows, area.snapshots().size()); });

    while (applied.size() < 2)
        ASSERT_TRUE(applied.wait());
    ASSERT_EQ(area.snapshots().size(), 1);
    EXPECT_EQ(area.snapshots().first().id, u"keep"_s);
    EXPECT_EQ(area.snapshots().first().size, u"10 B"_s);
    EXPECT_EQ(mostRows, 1); // not even for a moment
}

TEST(SnapshotSizes, MergeByIdNeverResurrectsRows)
{
    // A deletion landed before the sizes arrived, and an unknown row appeared.
    const QList<SnapshotItem> current{
        SnapshotItem{u"a"_s, u"a"_s, {}, u"/s/a"_s, SnapshotItem::placeholderSize},
        SnapshotItem{u"new"_s, u"new"_s, {}, u"/s/new"_s, SnapshotItem::placeholderSize},
    };
    const QHash<QString, QString> measured{{u"a"_s, u"2.0 KB"_s}, {u"b"_s, u"10 B"_s}};
    const QList<SnapshotItem> merged = withMeasuredSizes(current, measured);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0].size, u"2.0 KB"_s);
    EXPECT_EQ(merged[1].id, u"new"_s);
    EXPECT_EQ(merged[1].size, SnapshotItem::placeholderSize);
}

TEST(SnapshotItemOf, OnlyDirectories)
{
    QTemporaryDir dir;
    QFile file(dir.path() + u"/f"_s);
    file.open(QIODevice::WriteOnly);
    file.close();
    EXPECT_FALSE(snapshotItem(QFileInfo(dir.path() + u"/f"_s)));
    EXPECT_FALSE(snapshotItem(QFileInfo(dir.path() + u"/missing"_s)));
    QDir().mkpath(dir.path() + u"/folder"_s);
    ASSERT_TRUE(QFile::link(dir.path() + u"/folder"_s, dir.path() + u"/link"_s));
    EXPECT_TRUE(snapshotItem(QFileInfo(dir.path() + u"/folder"_s)));
    EXPECT_FALSE(snapshotItem(QFileInfo(dir.path() + u"/link"_s)));
    const auto item = snapshotItem(QFileInfo(dir.path()));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, QFileInfo(dir.path()).fileName());
}
