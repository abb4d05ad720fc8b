// The Containers tab's CPU and memory columns and the selected container's use panel, sampled
// from the stand-in only while the tab is on screen; the Disk tab's table and the reclaim sheet.
#include "support/HandClock.h"
#include "support/ModelFixture.h"
#include "ui/containers/ContainersView.h"
#include "ui/stats/ContainerUsagePanel.h"
#include "ui/stats/DiskView.h"
#include "ui/widgets/ResourceTable.h"

#include <QApplication>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::await;

namespace {

class ResourceUseViewTest : public test::ModelOverDemoStateWith<test::HandClock> {
  protected:
    void SetUp() override
    {
        ModelOverDemoStateWith::SetUp();
        sim.setVariable("CONTAINER_SIM_STATS_INTERVAL_MS", u"0"_s);
        clock->duringWait = [this] { clock->advance(1s); };
    }
    void TearDown() override
    {
        tabs.hide();
        QTest::qWait(20);
        ModelOverDemoStateWith::TearDown();
    }
    void showInTabs(QWidget *page)
    {
        tabs.addTab(page, u"Page"_s);
        tabs.addTab(new QWidget, u"Other"_s);
        tabs.resize(1200, 800);
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    }
    QString cell(ContainersView *view, const QString &id, int column)
    {
        return view->rows()->index(view->rows()->rowOf(id), column).data().toString();
    }

    QTabWidget tabs;
};

TEST_F(ResourceUseViewTest, ColumnsAndPanelFollowTheSamplesWhileTheTabIsShown)
{
    auto *view = new ContainersView(&model);
    StatsArea &stats = model.statsArea();
    EXPECT_FALSE(stats.isSampling());
    EXPECT_EQ(cell(view, u"web"_s, ContainersTableModel::CpuColumn), u"\u2014"_s);
    showInTabs(view);
    ASSERT_TRUE(stats.isSampling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stats.usage().value(u"web"_s).cpuPercent.has_value(); }, 20000));

    EXPECT_TRUE(cell(view, u"web"_s, ContainersTableModel::CpuColumn).endsWith(u" %"_s));
    EXPECT_TRUE(cell(view, u"web"_s, ContainersTableModel::MemoryColumn).endsWith(u" / 2.0 GB"_s));
    EXPECT_EQ(cell(view, u"db"_s, ContainersTableModel::CpuColumn), u"\u2014"_s); // stopped
    // Sorted by value: the stopped ones (no figure) first, then by CPU share.
    QTableView *table = view->table()->view();
    table->sortByColumn(ContainersTableModel::CpuColumn, Qt::AscendingOrder);
    QList<double> shares;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        shares.append(table->model()
                          ->index(row, ContainersTableModel::CpuColumn)
                          .data(ContainersTableModel::SortRole)
                          .toDouble());
    EXPECT_TRUE(std::is_sorted(shares.cbegin(), shares.cend()));
    EXPECT_EQ(shares.first(), -1.0);

    // The selected container's figures and charts.
    ContainerUsagePanel *panel = view->usagePanel();
    EXPECT_EQ(panel->cpuSeries(), nullptr); // no charts until a container is shown
    const int panelHeight = panel->height();
    view->table()->selectId(u"web"_s);
    ASSERT_NE(panel->cpuSeries(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(panel->height(), panelHeight); // their room was kept
    EXPECT_TRUE(panel->titleLabel()->text().endsWith(u"web"_s));
    const int before = panel->cpuSeries()->count();
    EXPECT_GE(before, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->cpuSeries()->count() > before; }, 20000));
    EXPECT_TRUE(panel->figuresLabel()->text().startsWith(u"CPU "_s));
    EXPECT_EQ(panel->memorySeries()->count(), panel->cpuSeries()->count());

    // Another tab: the sampling stops, and starts again on return.
    tabs.setCurrentIndex(1);
    EXPECT_FALSE(stats.isSampling());
    tabs.setCurrentIndex(0);
    EXPECT_TRUE(stats.isSampling());
}

// The Disk tab's Refresh reads the window's lists again too, not only the figures.
TEST_F(ResourceUseViewTest, DiskRefreshReloadsTheListsToo)
{
    await(model.refreshAll());
    auto *view = new DiskView(&model);
    showInTabs(view);
    for (const QString &line : {u"stop web"_s, u"volume create scratch"_s})
        ASSERT_EQ(await(model.services().runner->run(line.split(u' '))).exitCode, 0);
    QPushButton *refresh = view->findChild<QPushButton *>(u"refresh"_s);
    refresh->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refresh->isEnabled(); }, 20000));
    EXPECT_EQ(model.console().lastCommand(), u"container system df --format json"_s);
    QStringList volumes;
    for (const VolumeListItem &volume : model.volumeArea().volumes())
        volumes.append(volume.name);
    EXPECT_TRUE(volumes.contains(u"scratch"_s));
    QStringList stopped;
    for (const ContainerListItem &container : inactiveContainers(model.containerArea().containers()))
        stopped.append(container.name);
    EXPECT_TRUE(stopped.contains(u"web"_s));
}

TEST_F(ResourceUseViewTest, DiskTabShowsEveryKindAndTheSheetListsWhatWouldGo)
{
    await(model.refreshAll());
    auto *view = new DiskView(&model);
    showInTabs(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->usageTable()->rowCount() == 3; }, 20000));
    EXPECT_EQ(view->usageTable()->item(0, 0)->text(), u"Images"_s);
    EXPECT_EQ(view->usageTable()->item(1, 0)->text(), u"Containers"_s);
    EXPECT_EQ(view->usageTable()->item(1, 1)->text(), u"7"_s);
    EXPECT_TRUE(view->usageTable()->item(1, 4)->text().endsWith(u"%)"_s));

    QPushButton *reclaim = view->findChild<QPushButton *>(u"reclaim"_s);
    reclaim->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->reclaimSheet() != nullptr; }, 20000));
    ReclaimSpaceSheet *sheet = view->reclaimSheet();
    EXPECT_TRUE(reclaim->isEnabled());
    QTreeWidgetItem *containers = sheet->groupItem(ReclaimGroup::StoppedContainers);
    ASSERT_NE(containers, nullptr);
    EXPECT_EQ(containers->checkState(0), Qt::Unchecked);
    // The stopped containers by the names the containers list shows.
    QStringList stopped;
    for (const ContainerListItem &container : model.containerArea().containers())
        if (!isRunningContainer(container))
            stopped.append(container.name);
    stopped.sort();
    QStringList names;
    for (int i = 0; i < containers->childCount(); ++i)
        names.append(containers->child(i)->text(0));
    EXPECT_EQ(names, stopped);
    EXPECT_TRUE(names.contains(u"db"_s));
    EXPECT_EQ(sheet->groupItem(ReclaimGroup::UnusedVolumes), nullptr); // every demo volume is used
    EXPECT_EQ(sheet->groupItem(ReclaimGroup::UnusedTaggedImages)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(sheet->confirmButton()->isEnabled()); // nothing is checked by itself here

    // Unchecking everything leaves nothing to confirm.
    for (int i = 0; i < sheet->groupList()->topLevelItemCount(); ++i)
        sheet->groupList()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    containers->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    const ReclaimChoice choice = sheet->choice();
    EXPECT_TRUE(choice.stoppedContainers);
    EXPECT_FALSE(choice.untaggedImages || choice.unusedTaggedImages || choice.unusedVolumes ||
                 choice.unusedNetworks);

    // Behind the window's back, while the sheet is open: db starts, web stops.
    for (const QString &line : {u"start db"_s, u"stop web"_s})
        ASSERT_EQ(await(model.services().runner->run(line.split(u' '))).exitCode, 0);
    const qsizetype logBefore = model.console().logEntries().size();
    sheet->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.diskArea().isReclaiming(); }, 20000));
    QStringList listedAndStillStopped = names;
    listedAndStillStopped.removeAll(u"db"_s);
    QStringList commands;
    for (qsizetype i = logBefore; i < model.console().logEntries().size(); ++i)
        commands.append(model.console().logEntries()[i].command);
    EXPECT_EQ(commands,
              (QStringList{u"container delete "_s + listedAndStillStopped.join(u' '), u"reclaim space"_s}));
    EXPECT_TRUE(model.console().lastOutput().endsWith(u"\nKept db: it is running now"_s))
        << model.console().lastOutput().toStdString();
    QStringList left;
    for (const ContainerListItem &container : model.containerArea().containers())
        left.append(container.name);
    left.sort();
    EXPECT_EQ(left, (QStringList{u"cache"_s, u"db"_s, u"php-site"_s, u"static"_s, u"web"_s}));
}

// Checked at first: only what nobody can miss (untagged images, unused networks).
TEST(ReclaimGroups, WhatStartsCheckedAndSizesPerKind)
{
    ReclaimPlan plan;
    plan.stoppedContainers = {u"old"_s};
    plan.untaggedImages = {u"docker.io/library/nginx@sha256:abcd"_s};
    plan.unusedNetworks = {u"lab"_s};
    plan.unusedTaggedImages = {u"docker.io/library/alpine:3.20"_s, u"docker.io/library/redis:7"_s};
    plan.unusedVolumes = {u"scratch"_s};
    const QList<DiskUsageKind> usage{{u"containers"_s, 2, 1, 3000, 2048}, {u"volumes"_s, 1, 0, 5000, 5000}};
    const QList<ImageListItem> images{{u"1"_s, u"docker.io/library/alpine:3.20"_s, u"1.0 MB"_s, {}},
                                      {u"2"_s, u"docker.io/library/redis:7"_s, u"2.5 MB"_s, {}},
                                      {u"3"_s, u"docker.io/library/nginx:latest"_s, u"9.0 MB"_s, {}},
                                      {u"4"_s, u"docker.io/library/nginx@sha256:abcd"_s, u"4.0 MB"_s, {}}};
    const QList<ReclaimGroup> groups = reclaimGroups(plan, usage, images);
    ASSERT_EQ(groups.size(), 5);
    const QList<ReclaimGroup::Kind> kinds{ReclaimGroup::StoppedContainers, ReclaimGroup::UntaggedImages,
                                          ReclaimGroup::UnusedTaggedImages, ReclaimGroup::UnusedVolumes,
                                          ReclaimGroup::UnusedNetworks};
    const QList<bool> checked{false, true, false, false, true};
    const QStringList sizes{u"2.0 KB"_s, u"4.0 MB"_s, u"3.5 MB"_s, u"4.9 KB"_s, u"\u2014"_s};
    for (qsizetype i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].kind, kinds[i]) << i;
        EXPECT_EQ(groups[i].checked, checked[i]) << i;
        EXPECT_EQ(groups[i].sizeText, sizes[i]) << i;
    }
    ReclaimSpaceSheet sheet(groups);
    const ReclaimChoice choice = sheet.choice();
    EXPECT_FALSE(choice.stoppedContainers || choice.unusedTaggedImages || choice.unusedVolumes);
    EXPECT_TRUE(choice.untaggedImages && choice.unusedNetworks);
}

} // namespace
