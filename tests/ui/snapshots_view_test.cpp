// The Snapshots tab over snapshot folders in a temporary tool data folder.
#include "models/ResourceTableModels.h"
#include "support/ModelFixture.h"
#include "ui/snapshots/SnapshotsView.h"
#include "ui/widgets/ConfirmationSheet.h"
#include "ui/widgets/ResourceTable.h"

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
    EXPECT_FALSE(QFileInfo::exists(snapshotsFolder() + u"/one"_s));
    EXPECT_EQ(column(SnapshotsTableModel::NameColumn), (QStringList{u"two"_s}));
    EXPECT_EQ(console.lastCommand(), u"delete snapshot one"_s);

    button(u"deleteAll"_s)->click();
    ASSERT_NE(view.confirmationSheet(), nullptr);
    view.confirmationSheet()->confirmButton()->click();
    EXPECT_TRUE(QDir(snapshotsFolder()).isEmpty());
    EXPECT_EQ(view.table()->view()->model()->rowCount(), 0);
    EXPECT_FALSE(button(u"deleteAll"_s)->isEnabled());
}

} // namespace
