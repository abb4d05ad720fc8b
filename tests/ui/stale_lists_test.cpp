// The lists while the container system is stopped, through the window's content over the
// stand-in tool holding the demo state: kept but marked out of date, the start one click away,
// and current again once the system runs.
#include "state/window/ContainerViewModel.h"
#include "support/ContentFixture.h"
#include "support/WidgetTestSupport.h"
#include "ui/containers/ContainerCellDelegate.h"
#include "ui/containers/ContainersView.h"
#include "ui/images/ImagesView.h"
#include "ui/networks/NetworksView.h"
#include "ui/volumes/VolumesView.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/StaleListBanner.h"
#include "ui/window/ContentView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

class StaleListsTest : public test::ContentOverDemoState {
  protected:
    void SetUp() override
    {
        ContentOverDemoState::SetUp();
        if (HasFatalFailure())
            return;
        containers = view.page<ContainersView>();
        ASSERT_NE(containers, nullptr);
    }

    QList<ListStatus *> statuses()
    {
        return {&model.containerArea().listStatus(), &model.imageArea().listStatus(),
                &model.volumeArea().listStatus(), &model.networkArea().listStatus()};
    }
    bool allOutOfDate(bool outOfDate)
    {
        for (ListStatus *status : statuses())
            if (status->isOutOfDate() != outOfDate)
                return false;
        return true;
    }
    // The running demo container "web", published on two ports.
    QModelIndex webPorts() const
    {
        const QModelIndex row =
            containers->rows()->index(containers->rows()->rowOf(u"web"_s), ContainersTableModel::PortsColumn);
        return containers->table()->proxy()->mapFromSource(row);
    }
    QList<std::pair<QRect, QUrl>> links() const
    {
        QTableView *table = containers->table()->view();
        auto *delegate = static_cast<ContainerCellDelegate *>(table->itemDelegate());
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.rect = table->visualRect(webPorts());
        return delegate->linkRects(option, webPorts());
    }
    // The enabled buttons of a tab with a row selected, sorted.
    template <typename View> QStringList enabledWithSelection(const QString &id)
    {
        auto *tab = view.page<View>();
        tab->table()->selectId(id);
        QStringList names = test::enabledButtons(*tab);
        names.sort();
        return names;
    }

    ContainersView *containers = nullptr;
};

TEST_F(StaleListsTest, StoppingKeepsTheRowsOutOfDateAndStartingMakesThemCurrent)
{
    const qsizetype rows = model.containerArea().containers().size();
    ASSERT_EQ(containers->rows()->recordAt(containers->rows()->rowOf(u"web"_s))->state, u"running"_s);
    ASSERT_FALSE(links().isEmpty());
    StaleListBanner *banner = containers->staleBanner();
    EXPECT_FALSE(banner->isVisibleTo(&view));

    // Stopped without starting the containers again.
    view.findChild<QPushButton *>(u"stopService"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.stopSystemSheet() != nullptr; }, 30000));
    view.stopSystemSheet()->startAgainBox()->setChecked(false);
    view.stopSystemSheet()->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return allOutOfDate(true); }, 30000));
    ASSERT_TRUE(quiet());
    // The rows stay, greyed, their states no longer claimed: no badge colour, no links.
    EXPECT_EQ(model.containerArea().containers().size(), rows);
    EXPECT_TRUE(containers->rows()->isOutOfDate());
    EXPECT_TRUE(links().isEmpty());
    EXPECT_TRUE(banner->isVisibleTo(&view));
    EXPECT_EQ(banner->messageLabel()->text(),
              u"The container system is stopped. Start it to see current containers."_s);
    // Only what needs no service stays possible.
    EXPECT_EQ(enabledWithSelection<ContainersView>(u"web"_s),
              (QStringList{u"bannerStartService"_s, u"inspect"_s, u"openBindMounts"_s, u"openFolder"_s,
                           u"refresh"_s}));
    EXPECT_EQ(enabledWithSelection<ImagesView>(model.imageArea().images().first().id),
              (QStringList{u"bannerStartService"_s, u"inspect"_s, u"refresh"_s}));
    EXPECT_EQ(enabledWithSelection<VolumesView>(u"webdata"_s),
              (QStringList{u"bannerStartService"_s, u"inspect"_s, u"refresh"_s, u"reveal"_s}));
    EXPECT_EQ(enabledWithSelection<NetworksView>(model.networkArea().networks().first().id),
              (QStringList{u"bannerStartService"_s, u"inspect"_s, u"refresh"_s}));

    // A refresh asked for fails, keeps the rows and names the button that helps.
    containers->findChild<QPushButton *>(u"refresh"_s)->click();
    ASSERT_TRUE(quiet());
    EXPECT_TRUE(model.console().lastError().contains(u"Start Container System button"_s))
        << model.console().lastError().toStdString();
    EXPECT_EQ(model.containerArea().containers().size(), rows);

    // The banner's start is the window's: the lists are read again without a refresh.
    banner->startButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return allOutOfDate(false); }, 30000));
    ASSERT_TRUE(quiet());
    EXPECT_TRUE(model.serviceArea().isServiceRunning());
    EXPECT_FALSE(banner->isVisibleTo(&view));
    EXPECT_FALSE(containers->rows()->isOutOfDate());
    // The stop stopped every container: the list says so now.
    EXPECT_EQ(containers->rows()->recordAt(containers->rows()->rowOf(u"web"_s))->state, u"stopped"_s);
}

TEST_F(StaleListsTest, AServiceStoppedOutsideTheWindowIsFoundByTheNextReloadAndCanBeStarted)
{
    ASSERT_TRUE(model.serviceArea().isServiceRunning());
    const QStringList stop{u"system"_s, u"stop"_s};
    ASSERT_EQ(await(runner->run(stop)).exitCode, 0);

    containers->findChild<QPushButton *>(u"refresh"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.containerArea().listStatus().isOutOfDate(); }, 30000));
    // The window asks the service again, so its start is offered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.serviceArea().isServiceRunning(); }, 30000));
    EXPECT_TRUE(view.findChild<QPushButton *>(u"startService"_s)->isEnabled());

    containers->staleBanner()->startButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return allOutOfDate(false); }, 30000));
    EXPECT_TRUE(model.serviceArea().isServiceRunning());
}

} // namespace
