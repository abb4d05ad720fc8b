// The Networks tab against the stand-in tool, with its throughput panel over a scripted
// interface list and a hand-set clock: ticks are driven directly, nothing waits in real time.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/HandClock.h"
#include "support/ModelFixture.h"
#include "support/WatchedToolRunner.h"
#include "support/WidgetTestSupport.h"
#include "throughput/NetworkThroughputMonitor.h"
#include "ui/networks/NetworkThroughputPanel.h"
#include "ui/networks/NetworksView.h"

#include <QComboBox>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <functional>

using namespace moorline;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::await;

namespace {

NetworkThroughputSample sample(double rx, double tx)
{
    return NetworkThroughputSample{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), rx, tx};
}

// The view over the demo state; the model's clock is a hand clock whose waits end at once.
class NetworksViewTest : public test::ModelOverDemoStateWith<test::HandClock> {
  protected:
    void SetUp() override
    {
        ModelOverDemoStateWith::SetUp();
        if (HasFatalFailure())
            return;
        await(model.networkArea().refreshNetworks(ReloadRecording::Silent));
        ASSERT_FALSE(model.networkArea().networks().isEmpty());
        host->setInterface(u"eth0"_s, InterfaceByteCounters{0, 0});
        host->setInterface(u"wlan0"_s, InterfaceByteCounters{0, 0});
    }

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

    std::shared_ptr<ScriptedInterfaceCounters> host = std::make_shared<ScriptedInterfaceCounters>();
    QTabWidget tabs;
    NetworksView *view = new NetworksView(&model, new NetworkThroughputMonitor(host, clock), &tabs);
};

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

    // 50,000 bytes a second are 0.4 Mb/s; 6,250,000 are 50 Mb/s. The chart is drawn across its
    // width from the first sample on: a lone sample as its point, then the line.
    secondWithTraffic(u"eth0"_s, 50'000, 100'000);
    EXPECT_EQ(panel->rateLabel()->text(), u"Down 0.4 Mb/s \u00b7 Up 0.8 Mb/s"_s);
    EXPECT_DOUBLE_EQ(panel->rateAxis()->max(), 1.1);
    const QDateTime firstAt = monitor()->samples().first().timestamp;
    EXPECT_EQ(panel->timeAxis()->max(), firstAt);
    EXPECT_EQ(panel->timeAxis()->min(), firstAt.addSecs(-1));
    EXPECT_EQ(panel->timeAxis()->tickCount(), 2); // a label a second, none repeated
    EXPECT_TRUE(panel->downSeries()->pointsVisible() && panel->upSeries()->pointsVisible());
    secondWithTraffic(u"eth0"_s, 6'250'000, 1'562'500);
    EXPECT_EQ(panel->rateLabel()->text(), u"Down 50.0 Mb/s \u00b7 Up 12.5 Mb/s"_s);
    EXPECT_DOUBLE_EQ(panel->rateAxis()->max(), 55.0);
    EXPECT_EQ(panel->timeAxis()->min(), firstAt);
    EXPECT_EQ(panel->timeAxis()->max(), monitor()->samples().last().timestamp);
    EXPECT_FALSE(panel->downSeries()->pointsVisible() || panel->upSeries()->pointsVisible());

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

TEST_F(NetworksViewTest, BeforeTheFirstSampleTheTimeAxisEndsWhenTheTabIsFirstShown)
{
    // The panel is made with the window, long before the tab is opened.
    clock->advance(10min);
    showInTabs();
    ASSERT_TRUE(monitor()->samples().isEmpty());
    QDateTimeAxis *axis = view->findChild<NetworkThroughputPanel *>()->timeAxis();
    EXPECT_EQ(axis->max(), clock->now());
    EXPECT_EQ(axis->min(), clock->now().addSecs(-NetworkThroughputMonitor::historyCapacity));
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

// The tab over the stand-in behaving like macOS 15, where the tool has no `network` group.
class NetworksWithoutTheNetworkGroup : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString();
        sim.setVariable("CONTAINER_SIM_MACOS", u"15"_s);
    }
    qsizetype networkRuns() const
    {
        return tool->commandLines().filter(QRegularExpression(u"^network "_s)).size();
    }
    QPushButton *button(const QString &name) const { return view.findChild<QPushButton *>(name); }

    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    std::shared_ptr<test::WatchedToolRunner> tool = std::make_shared<test::WatchedToolRunner>(
        std::make_shared<ContainerCLI>(QStringList{test::simToolPath()}));
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    ContainerViewModel model{ViewModelServices{tool, clock, Endpoints{}, nullptr}};
    NetworksArea &networks = model.networkArea();
    CommandConsole &console = model.console();
    NetworksView view{&model,
                      new NetworkThroughputMonitor(std::make_shared<ScriptedInterfaceCounters>(), clock)};
};

TEST_F(NetworksWithoutTheNetworkGroup, OneLineInsteadOfAFailingCommandAtEveryRefresh)
{
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(view.unsupportedLine()->isVisible());

    // The first list run says so: the console tells why, the log keeps that one run.
    await(networks.refreshNetworks(ReloadRecording::Shown));
    EXPECT_TRUE(networks.networksUnsupported());
    EXPECT_TRUE(console.lastError().startsWith(u"Networks need macOS 26 or later."_s))
        << console.lastError().toStdString();
    ASSERT_EQ(console.logEntries().size(), 1);
    EXPECT_TRUE(view.unsupportedLine()->isVisible());
    EXPECT_EQ(view.unsupportedLine()->text(), u"Networks need macOS 26 or later."_s);
    EXPECT_FALSE(button(u"create"_s)->isEnabled());
    EXPECT_FALSE(view.nameField()->isEnabled());
    EXPECT_FALSE(button(u"delete"_s)->isEnabled());
    EXPECT_TRUE(button(u"refresh"_s)->isEnabled());

    // Remembered from then on: refreshes and operations run nothing and log nothing.
    await(model.refreshAll());
    await(networks.refreshNetworks(ReloadRecording::Silent));
    button(u"refresh"_s)->click();
    ASSERT_TRUE(test::waitUntilQuiet([&] { return button(u"refresh"_s)->isEnabled(); }));
    await(networks.createNetwork(u"backend"_s));
    await(networks.deleteNetwork(NetworkListItem{}));
    EXPECT_EQ(networkRuns(), 1);
    EXPECT_EQ(console.logEntries().size(), 1);
    EXPECT_EQ(console.lastError(), u"Networks need macOS 26 or later."_s);
    EXPECT_TRUE(networks.networks().isEmpty());
}

// A stopped service on that system says only that plugins are unavailable: that proves nothing,
// so networks are asked for again once it runs (where the missing group shows).
TEST_F(NetworksWithoutTheNetworkGroup, PluginsUnavailableWhileStoppedIsNotTakenForIt)
{
    ASSERT_EQ(await(tool->run({u"sim"_s, u"service"_s, u"stopped"_s})).exitCode, 0);
    await(networks.refreshNetworks(ReloadRecording::Silent));
    EXPECT_FALSE(networks.networksUnsupported());
    ASSERT_EQ(await(tool->run({u"sim"_s, u"service"_s, u"running"_s})).exitCode, 0);
    await(networks.refreshNetworks(ReloadRecording::Silent));
    EXPECT_TRUE(networks.networksUnsupported());
    EXPECT_EQ(networkRuns(), 2);
}

} // namespace
