#include "state/snapshots/SnapshotImages.h"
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
        SnapshotItem{u"a"_s, u"a"_s, {}, u"/s/a"_s, SnapshotItem::placeholderSize, QString()},
        SnapshotItem{u"new"_s, u"new"_s, {}, u"/s/new"_s, SnapshotItem::placeholderSize, QString()},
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

namespace {

// A data folder holding a reference table and index blobs as the tool's image store writes them.
class SnapshotImages : public ::testing::Test {
  protected:
    static QString hex(char c) { return QString(64, QChar::fromLatin1(c)); }
    void write(const QString &relative, const QByteArray &content)
    {
        const QString path = folder.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void writeIndex(char digest, const QByteArray &manifests)
    {
        write(u"content/blobs/sha256/"_s + hex(digest),
              R"({"schemaVersion":2,"mediaType":"application/vnd.oci.image.index.v1+json","manifests":)" +
                  manifests + '}');
    }
    static QByteArray manifest(char digest, const char *platform)
    {
        return R"({"mediaType":"application/vnd.oci.image.manifest.v1+json","digest":"sha256:)" +
               hex(digest).toLatin1() + R"(","size":1000,"platform":)" + platform + '}';
    }
    static QByteArray descriptor(char digest,
                                 const char *mediaType = "application/vnd.oci.image.index.v1+json")
    {
        return R"({"digest":"sha256:)" + hex(digest).toLatin1() + R"(","mediaType":")" + mediaType +
               R"(","size":9383})";
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(SnapshotImages, EachPlatformManifestNamesItsImage)
{
    // Two platforms of one index, a second tag of the same index, and an index whose blob is gone.
    writeIndex('1', '[' + manifest('a', R"({"architecture":"arm64","os":"linux","variant":"v8"})") + ',' +
                        manifest('b', R"({"architecture":"amd64","os":"linux"})") + ']');
    write(u"state.json"_s, R"({"docker.io\/library\/alpine:3.20":)" + descriptor('1') +
                               R"(,"docker.io\/library\/alpine:latest":)" + descriptor('1') +
                               R"(,"docker.io\/library\/gone:1":)" + descriptor('9') + '}');
    const QHash<QString, QString> names = snapshotImageNames(folder.path());
    EXPECT_EQ(names,
              (QHash<QString, QString>{
                  {hex('a'), u"docker.io/library/alpine:3.20 (linux/arm64/v8), "
                             u"docker.io/library/alpine:latest (linux/arm64/v8)"_s},
                  {hex('b'), u"docker.io/library/alpine:3.20 (linux/amd64), "
                             u"docker.io/library/alpine:latest (linux/amd64)"_s},
                  {hex('9'), u"docker.io/library/gone:1"_s}, // no index: the descriptor is the manifest
              }));

    // The rows take them by folder name; a folder the data does not name shows none.
    QList<SnapshotItem> rows{
        SnapshotItem{hex('b'), hex('b'), {}, {}, SnapshotItem::placeholderSize, QString()},
        SnapshotItem{u"ingest"_s, u"ingest"_s, {}, {}, SnapshotItem::placeholderSize, u"stale"_s}};
    rows = withImageNames(rows, names);
    EXPECT_EQ(rows[0].image, names.value(hex('b')));
    EXPECT_EQ(rows[1].image, QString());
}

TEST_F(SnapshotImages, DataThatIsMissingOrNotWhatTheToolWritesNamesNothing)
{
    const struct {
        const char *what;
        QByteArray table;
    } cases[] = {
        {"no table", {}},
        {"not JSON", "{\"docker.io/library/x:1\": "},
        {"an array", "[]"},
        {"a digest of another kind", R"({"x:1":{"digest":"sha512:abc"}})"},
        {"a digest too short", R"({"x:1":{"digest":"sha256:abc"}})"},
        {"a digest reaching out of the folder", R"({"x:1":{"digest":"sha256:../../state.json"}})"},
        {"a descriptor that is no object", R"({"x:1":"sha256:1111"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder.path() + u"/state.json"_s);
        if (!c.table.isEmpty())
            write(u"state.json"_s, c.table);
        EXPECT_TRUE(snapshotImageNames(folder.path()).isEmpty());
    }
    EXPECT_TRUE(snapshotImageNames(QString()).isEmpty());

    // An index that is not JSON names its descriptor only; manifests without a usable digest are skipped.
    write(u"state.json"_s, R"({"x:1":)" + descriptor('1') + R"(,"y:2":)" + descriptor('2') + '}');
    write(u"content/blobs/sha256/"_s + hex('1'), "not json");
    writeIndex('2', R"([{"digest":"sha256:short"},{"platform":{"os":"linux"}},7,)" +
                        manifest('c', R"({"os":"linux","architecture":"arm64"})") + ']');
    EXPECT_EQ(snapshotImageNames(folder.path()),
              (QHash<QString, QString>{{hex('1'), u"x:1"_s}, {hex('c'), u"y:2 (linux/arm64)"_s}}));
}
