// The Networks tab against the stand-in tool, with its throughput panel over a scripted
// interface list and a hand-set clock: ticks are driven directly, nothing waits in real time.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/TestSupport.h"
#include "support/WidgetTestSupport.h"
#include "throughput/NetworkThroughputMonitor.h"
#include "ui/networks/NetworkThroughputPanel.h"
#include "ui/networks/NetworksView.h"
#include "ui/widgets/InspectView.h"
#include "ui/widgets/ResourceTable.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <functional>

using namespace moorline;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::await;

namespace {

// A clock whose time moves only when the test says so; its waits end at once.
class HandClock : public ScaledClock {
  public:
    HandClock() : ScaledClock(0.0) {}
    QDateTime now() const override { return m_now; }
    void advance(std::chrono::milliseconds by) { m_now = m_now.addMSecs(by.count()); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override
    {
        if (duringWait)
            duringWait();
        return ScaledClock::sleep(duration);
    }

    // Runs at the start of each wait, as if it happened while the clock waited.
    std::function<void()> duringWait;

  private:
    QDateTime m_now{QDate(2026, 3, 1), QTime(12, 0), Qt::UTC};
};

NetworkThroughputSample sample(double rx, double tx)
{
    return NetworkThroughputSample{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), rx, tx};
}

class NetworksViewTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        qputenv("CONTAINER_APP_ROOT", QFile::encodeName(home.path() + u"/app-root"_s));
        ASSERT_EQ(await(runner->run({u"sim"_s, u"seed-demo"_s})).exitCode, 0);
        await(model.networkArea().refreshNetworks(ReloadRecording::Silent));
        ASSERT_FALSE(model.networkArea().networks().isEmpty());
        host->setInterface(u"eth0"_s, InterfaceByteCounters{0, 0});
        host->setInterface(u"wlan0"_s, InterfaceByteCounters{0, 0});
    }
    void TearDown() override { qunsetenv("CONTAINER_APP_ROOT"); }

    QPushButton *button(const QString &name) { return view->findChild<QPushButton *>(name); }
    NetworkThroughputMonitor *monitor() { return view->monitor(); }
    // One second passes with this much traffic on an interface, then the timer fires.
    void secondWithTraffic(const QString &name, quint64 rxBytes, quint64 txBytes)
    {
        host->addTraffic(name, rxBytes, txBytes);
        clock->advance(1s);
        ASSERT_NE(monitor()->timer(), nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(const_cast<QTimer *>(monitor()->timer()), "timeout"));
        QCoreApplication::processEvents();
    }
    // The view on screen as the current tab of a tab widget with a second page.
    void showInTabs()
    {
        tabs.addTab(view, u"Networks"_s);
        tabs.addTab(new QWidget, u"Other"_s);
        tabs.resize(1200, 800);
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor()->isRunning(); }, 5000));
    }

    test::TempHome home;
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
    std::shared_ptr<ScriptedInterfaceCounters> host = std::make_shared<ScriptedInterfaceCounters>();
    ContainerViewModel model{ViewModelServices{runner, clock, Endpoints{}, nullptr}};
    QTabWidget tabs;
    NetworksView *view = new NetworksView(&model, new NetworkThroughputMonitor(host, clock), &tabs);
};

TEST_F(NetworksViewTest, DeleteAndInspectNeedASelectionAndBlankCreateDoesNothing)
{
    auto enabled = [&] { return test::enabledButtons(*view); };
    EXPECT_EQ(enabled(), (QStringList{u"create"_s, u"refresh"_s}));
    view->table()->selectId(u"backend"_s);
    EXPECT_EQ(enabled(), (QStringList{u"create"_s, u"refresh"_s, u"delete"_s, u"inspect"_s}));

    button(u"inspect"_s)->click();
    ASSERT_NE(view->inspectSheet(), nullptr);
    EXPECT_EQ(view->inspectSheet()->windowTitle(), u"Network backend"_s);

    view->nameField()->setText(u" \n "_s);
    button(u"create"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.console().logEntries().isEmpty());

    view->nameField()->setText(u" frontend "_s);
    button(u"create"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->table()->view()->model()->rowCount() == 3; }, 10000));
    EXPECT_EQ(model.console().logEntries().first().command, u"container network create frontend"_s);
    EXPECT_EQ(view->nameField()->text(), u" frontend "_s);
}

TEST_F(NetworksViewTest, RateAxisTopIsATenthAboveTheHighestRate)
{
    const struct {
        const char *what;
        QList<NetworkThroughputSample> samples;
        double top;
    } cases[] = {
        {"no samples", {}, 1.1},
        {"below one", {sample(0.4, 0.1), sample(0.2, 0.3)}, 1.1},
        {"fifty down", {sample(3, 1), sample(50, 2), sample(7, 0)}, 55.0},
        {"upload higher", {sample(1, 80)}, 88.0},
        {"above the glitch limit", {sample(30000, 0)}, 22000.0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(NetworkThroughputPanel::rateAxisTop(c.samples), c.top, 1e-9) << c.what;
}

TEST_F(NetworksViewTest, PanelChartsTheSamplesWithTheRateLineAndAxis)
{
    showInTabs();
    NetworkThroughputPanel *panel = view->throughputPanel();
    EXPECT_EQ(panel->rateLabel()->text(), u"Down 0.0 Mb/s \u00b7 Up 0.0 Mb/s"_s);
    EXPECT_DOUBLE_EQ(panel->rateAxis()->max(), 1.1);
    EXPECT_EQ(panel->rateAxis()->titleText(), u"Mb/s"_s);

    // 50,000 bytes a second are 0.4 Mb/s; 6,250,000 are 50 Mb/s.
    secondWithTraffic(u"eth0"_s, 50'000, 100'000);
    EXPECT_EQ(panel->rateLabel()->text(), u"Down 0.4 Mb/s \u00b7 Up 0.8 Mb/s"_s);
    EXPECT_DOUBLE_EQ(panel->rateAxis()->max(), 1.1);
    secondWithTraffic(u"eth0"_s, 6'250'000, 1'562'500);
    EXPECT_EQ(panel->rateLabel()->text(), u"Down 50.0 Mb/s \u00b7 Up 12.5 Mb/s"_s);
    EXPECT_DOUBLE_EQ(panel->rateAxis()->max(), 55.0);

    ASSERT_EQ(panel->downSeries()->count(), 2);
    EXPECT_EQ(panel->downSeries()->name(), u"Down"_s);
    EXPECT_EQ(panel->upSeries()->name(), u"Up"_s);
    EXPECT_DOUBLE_EQ(panel->downSeries()->at(1).y(), 50.0);
    EXPECT_DOUBLE_EQ(panel->upSeries()->at(1).y(), 12.5);
    EXPECT_EQ(qint64(panel->downSeries()->at(1).x()),
              monitor()->samples().last().timestamp.toMSecsSinceEpoch());
    EXPECT_EQ(panel->downSeries()->pen().color(), QColor(0x00, 0x7a, 0xff));
    EXPECT_EQ(panel->upSeries()->pen().color(), QColor(0x34, 0xc7, 0x59));
}

TEST_F(NetworksViewTest, MonitorRunsOnlyWhileTheTabIsOnScreen)
{
    EXPECT_FALSE(monitor()->isRunning()); // created, never shown
    showInTabs();
    secondWithTraffic(u"eth0"_s, 125'000, 0);
    EXPECT_EQ(monitor()->samples().size(), 1);

    tabs.setCurrentIndex(1);
    EXPECT_FALSE(monitor()->isRunning());
    EXPECT_EQ(monitor()->timer(), nullptr);

    // Back on the tab: a fresh baseline, and the very first tick adds a sample.
    host->addTraffic(u"eth0"_s, 999'999'999, 0); // while away: not counted
    tabs.setCurrentIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor()->isRunning(); }, 5000));
    secondWithTraffic(u"eth0"_s, 250'000, 0);
    ASSERT_EQ(monitor()->samples().size(), 2);
    EXPECT_DOUBLE_EQ(monitor()->samples().last().rxMbps, 2.0);
}

TEST_F(NetworksViewTest, PickerOffersAutoAndTheInterfacesAndSwitchesAtOnce)
{
    showInTabs();
    QComboBox *picker = view->throughputPanel()->interfacePicker();
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i)
        entries.append(picker->itemText(i));
    EXPECT_EQ(entries, (QStringList{u"Auto"_s, u"eth0"_s, u"wlan0"_s}));
    EXPECT_EQ(picker->currentText(), u"Auto"_s);

    host->addTraffic(u"wlan0"_s, 5000, 0);
    picker->setCurrentIndex(2);
    Q_EMIT picker->activated(2);
    EXPECT_EQ(monitor()->selectedInterface(), u"wlan0"_s);
    EXPECT_EQ(monitor()->interfaceName(), u"wlan0"_s);
    EXPECT_EQ(monitor()->lastBytes(), (InterfaceByteCounters{5000, 0})); // measured from now on

    // "Auto" chooses again: the interface busy while it watches wins.
    clock->duringWait = [this] { host->addTraffic(u"eth0"_s, 1000, 0); };
    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    EXPECT_EQ(monitor()->selectedInterface(), u"Auto"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor()->interfaceName() == u"eth0"_s; }, 5000));
}

} // namespace
