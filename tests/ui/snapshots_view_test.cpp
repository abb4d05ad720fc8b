// The Snapshots tab over snapshot folders in a temporary tool data folder.
#include "models/ResourceTableModels.h"
#include "support/ModelFixture.h"
#include "support/WidgetTestSupport.h"
#include "ui/snapshots/SnapshotsView.h"
#include "ui/widgets/ConfirmationSheet.h"
#include "ui/widgets/ResourceTable.h"
#include "json/JSONReaders.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

class SnapshotsViewTest : public test::ModelOverFakeTool {
  protected:
    void SetUp() override { QDir().mkpath(snapshotsFolder()); }

    QString snapshotsFolder() const { return sim.appRoot() + u"/snapshots"_s; }
    // A snapshot folder holding one file of the given size, last changed at the given time.
    void addSnapshot(const QString &name, qint64 bytes, const QDateTime &modified)
    {
        const QString folder = snapshotsFolder() + u'/' + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + u"/snapshot"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
        file.close();
        const auto since = std::chrono::milliseconds(modified.toMSecsSinceEpoch()) -
                           std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch());
        std::filesystem::last_write_time(folder.toStdString(),
                                         std::filesystem::file_time_type::clock::now() + since);
    }
    QStringList column(int column)
    {
        QStringList texts;
        QAbstractItemModel *shown = view.table()->view()->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            texts.append(shown->index(row, column).data().toString());
        return texts;
    }
    QPushButton *button(const QString &name) { return view.findChild<QPushButton *>(name); }
    void showInTabs()
    {
        tabs.addTab(&view, u"Snapshots"_s);
        tabs.addTab(new QWidget, u"Other"_s);
        tabs.resize(1000, 600);
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    }
    bool sizesMeasured()
    {
        return QTest::qWaitFor([&] { return !column(SnapshotsTableModel::SizeColumn).contains(u"\u2014"_s); },
                               10000);
    }

    test::SimEnvironment sim{home};
    QTabWidget tabs;
    SnapshotsView view{&model};
};

TEST_F(SnapshotsViewTest, ModifiedShowsTheLocalesShortFormWithTheWholeYear)
{
    const QDateTime march(QDate(2026, 3, 1), QTime(14, 5), Qt::LocalTime);
    const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    const struct {
        QLocale locale;
        QDateTime time;
        QString date; // the date as the locale writes it, year in full
        QString time_;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), march, u"3/1/2026"_s, u"2:05"_s},
        {QLocale(QLocale::German, QLocale::Germany), march, u"01.03.2026"_s, u"14:05"_s},
        // A folder without a time: year 1, not 2001 and not year 0 of a western time zone.
        {QLocale(QLocale::English, QLocale::UnitedStates), distantPast, u"1/1/0001"_s, u"12:00"_s},
    };
    for (const auto &c : cases) {
        const QString text = SnapshotsTableModel::modifiedText(c.time, c.locale);
        EXPECT_TRUE(text.startsWith(c.date)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.time_)) << text.toStdString();
    }
}

TEST_F(SnapshotsViewTest, AppearingListsNewestFirstAndSizesFillIn)
{
    const QDateTime now = QDateTime::currentDateTime();
    addSnapshot(u"older"_s, 1536, now.addDays(-2));
    addSnapshot(u"newest"_s, 10, now.addSecs(-60));
    addSnapshot(u"middle"_s, 3 * 1024 * 1024, now.addDays(-1));
    EXPECT_EQ(view.table()->view()->model()->rowCount(), 0); // nothing read before it appears

    showInTabs();
    ASSERT_EQ(column(SnapshotsTableModel::NameColumn), (QStringList{u"newest"_s, u"middle"_s, u"older"_s}));
    EXPECT_EQ(
        column(SnapshotsTableModel::ModifiedColumn).first(),
        SnapshotsTableModel::modifiedText(model.snapshotArea().snapshots().first().modifiedAt, QLocale()));
    ASSERT_TRUE(sizesMeasured());
    EXPECT_EQ(column(SnapshotsTableModel::SizeColumn), (QStringList{u"10 B"_s, u"3.0 MB"_s, u"1.5 KB"_s}));

    // Sorting goes by time and by bytes, not by the texts.
    view.table()->view()->sortByColumn(SnapshotsTableModel::SizeColumn, Qt::AscendingOrder);
    EXPECT_EQ(column(SnapshotsTableModel::NameColumn), (QStringList{u"newest"_s, u"older"_s, u"middle"_s}));
    view.table()->view()->sortByColumn(SnapshotsTableModel::ModifiedColumn, Qt::AscendingOrder);
    EXPECT_EQ(column(SnapshotsTableModel::NameColumn), (QStringList{u"older"_s, u"middle"_s, u"newest"_s}));

    // Each appearance reads the folder again.
    tabs.setCurrentIndex(1);
    addSnapshot(u"later"_s, 1, now);
    tabs.setCurrentIndex(0);
    EXPECT_TRUE(column(SnapshotsTableModel::NameColumn).contains(u"later"_s));
}

// Deletions ask first, naming each snapshot with its size; only the confirm button deletes.
TEST_F(SnapshotsViewTest, DeletionsAskFirstAndAreRecorded)
{
    const QDateTime now = QDateTime::currentDateTime();
    showInTabs();
    EXPECT_FALSE(button(u"deleteAll"_s)->isEnabled());

    addSnapshot(u"one"_s, 10, now.addSecs(-10));
    addSnapshot(u"two"_s, 2048, now);
    button(u"refresh"_s)->click();
    EXPECT_EQ(column(SnapshotsTableModel::NameColumn), (QStringList{u"two"_s, u"one"_s}));
    ASSERT_TRUE(sizesMeasured());
    EXPECT_TRUE(button(u"deleteAll"_s)->isEnabled());

    button(u"deleteAll"_s)->click();
    QPointer<ConfirmationSheet> sheet = view.confirmationSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel *>(u"question"_s)->text(), u"Delete all 2 snapshots?"_s);
    QStringList rows;
    for (int i = 0; i < sheet->itemList()->topLevelItemCount(); ++i)
        rows.append(sheet->itemList()->topLevelItem(i)->text(0) + u' ' +
                    sheet->itemList()->topLevelItem(i)->text(1));
    EXPECT_EQ(rows, (QStringList{u"two 2.0 KB"_s, u"one 10 B"_s}));
    QTest::keyClick(sheet, Qt::Key_Return); // Cancel is the default
    EXPECT_TRUE(QFileInfo::exists(snapshotsFolder() + u"/one"_s));
    EXPECT_TRUE(QFileInfo::exists(snapshotsFolder() + u"/two"_s));
    EXPECT_TRUE(console.lastCommand().isEmpty());

    view.table()->selectId(u"one"_s);
    button(u"delete"_s)->click();
    ASSERT_NE(view.confirmationSheet(), nullptr);
    view.confirmationSheet()->confirmButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(snapshotsFolder() + u"/one"_s); }, 10000));
    EXPECT_EQ(column(SnapshotsTableModel::NameColumn), (QStringList{u"two"_s}));
    EXPECT_EQ(console.lastCommand(), u"delete snapshot one"_s);

    button(u"deleteAll"_s)->click();
    ASSERT_NE(view.confirmationSheet(), nullptr);
    view.confirmationSheet()->confirmButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(snapshotsFolder()).isEmpty(); }, 10000));
    EXPECT_EQ(view.table()->view()->model()->rowCount(), 0);
    EXPECT_FALSE(button(u"deleteAll"_s)->isEnabled());
}

// Over the stand-in holding its demo state: its pulls left snapshots and the image store's files.
class SnapshotsOverDemoState : public test::ModelOverDemoState {
  protected:
    void SetUp() override
    {
        ModelOverDemoState::SetUp();
        if (HasFatalFailure())
            return;
        view.resize(1000, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_FALSE(model.snapshotArea().snapshots().isEmpty());
    }
    QStringList folders() const
    {
        return QDir(sim.appRoot() + u"/snapshots"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QPushButton *button(const QString &name) { return view.findChild<QPushButton *>(name); }
    bool quiet()
    {
        return test::waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; });
    }
    void runTool(const QStringList &args) { ASSERT_EQ(await(runner->run(args)).exitCode, 0); }

    CommandConsole &console = model.console();
    SnapshotsView view{&model};
};

TEST_F(SnapshotsOverDemoState, EachRowNamesTheImageTheToolListsForItsManifest)
{
    // What `image list` says: each variant's manifest digest, with its image and platform.
    const CLIResult listed = await(runner->run({u"image"_s, u"list"_s, u"--format"_s, u"json"_s}));
    QHash<QString, QString> listedImages;
    for (const JSONObject &image :
         parseJSONObjectArray(listed.stdout.toUtf8()).value_or(QList<JSONObject>())) {
        const QString name = objectMember(image, u"configuration").value(u"name"_s).toString();
        for (const JSONObject &variant : jsonObjects(arrayMember(image, u"variants"))) {
            const JSONObject platform = objectMember(variant, u"platform");
            QStringList parts{platform.value(u"os"_s).toString(),
                              platform.value(u"architecture"_s).toString()};
            if (platform.contains(u"variant"_s))
                parts.append(platform.value(u"variant"_s).toString());
            listedImages.insert(variant.value(u"digest"_s).toString().mid(7),
                                name + u" ("_s + parts.join(u'/') + u')');
        }
    }
    const QList<SnapshotItem> rows = model.snapshotArea().snapshots();
    ASSERT_EQ(rows.size(), listedImages.size());
    for (const SnapshotItem &row : rows)
        EXPECT_EQ(row.image, listedImages.value(row.name)) << row.name.toStdString();
    QStringList shown;
    QAbstractItemModel *table = view.table()->view()->model();
    for (int i = 0; i < table->rowCount(); ++i)
        shown.append(table->index(i, SnapshotsTableModel::ImageColumn).data().toString());
    EXPECT_TRUE(shown.contains(u"docker.io/library/alpine:3.20 (linux/arm64/v8)"_s))
        << shown.join(u'|').toStdString();
}

TEST_F(SnapshotsOverDemoState, DeletionsAreRefusedWhileTheSystemRunsAndSayWhy)
{
    const QStringList before = folders();
    const struct {
        const char *button;
        QString command;
    } deletions[] = {
        {"delete", u"delete snapshot "_s + model.snapshotArea().snapshots().first().name},
        {"deleteAll", u"delete all snapshots"_s},
    };
    const auto refused = [&](const auto &deletion) {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return model.console().lastCommand() == deletion.command; }, 10000));
        EXPECT_EQ(model.console().lastError(), SnapshotsArea::refusedWhileRunningMessage());
        EXPECT_EQ(folders(), before);
    };

    // The window knows the system runs: no question, the console says why at once.
    await(model.serviceArea().checkServiceStatus());
    ASSERT_TRUE(model.serviceArea().isServiceRunning());
    for (const auto &deletion : deletions) {
        SCOPED_TRACE(deletion.button);
        view.table()->selectId(model.snapshotArea().snapshots().first().id);
        button(QString::fromLatin1(deletion.button))->click();
        EXPECT_EQ(view.confirmationSheet(), nullptr);
        refused(deletion);
        ASSERT_TRUE(quiet());
        console.clearLogs();
    }

    // Started outside the window since it last looked: asked, confirmed, and refused all the same.
    for (const auto &deletion : deletions) {
        SCOPED_TRACE(deletion.button);
        runTool({u"sim"_s, u"service"_s, u"stopped"_s});
        await(model.serviceArea().checkServiceStatus());
        runTool({u"sim"_s, u"service"_s, u"running"_s});
        view.table()->selectId(model.snapshotArea().snapshots().first().id);
        button(QString::fromLatin1(deletion.button))->click();
        ASSERT_NE(view.confirmationSheet(), nullptr);
        view.confirmationSheet()->confirmButton()->click();
        refused(deletion);
        ASSERT_TRUE(quiet());
        EXPECT_TRUE(model.serviceArea().isServiceRunning()); // the window knows now
    }
    EXPECT_EQ(console.logEntries().size(), 2);

    // Stopped: the folders go.
    runTool({u"system"_s, u"stop"_s});
    await(model.serviceArea().checkServiceStatus());
    ASSERT_FALSE(model.serviceArea().isServiceRunning());
    ASSERT_TRUE(button(u"deleteAll"_s)->isEnabled());
    button(u"deleteAll"_s)->click();
    ASSERT_NE(view.confirmationSheet(), nullptr);
    view.confirmationSheet()->confirmButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return folders().isEmpty(); }, 10000));
    EXPECT_EQ(console.lastOutput(), u"Snapshots deleted."_s);
    ASSERT_TRUE(quiet());
}

} // namespace
