#pragma once
// Fixtures of a window's state: a view model over a fake tool, or over the stand-in tool
// holding its demo state. Widget tests derive theirs from these and add the view.

#include "cli/ContainerCLI.h"
#include "endpoints/Endpoints.h"
#include "state/window/ContainerViewModel.h"
#include "support/FakeTools.h"
#include "support/RecordingPlatformActions.h"
#include "support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace moorline::test {

// Waits until the list reloads the service's start or stop began have ended, so a test does not
// end with them half done.
inline void settleListReloads(const ContainerViewModel &model)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.listReloadsRunning() == 0; }, 30000))
        << "the lists' reloads did not end";
}

// A view model over a recording fake tool, in a temporary home, with every wait shortened to
// nothing; its hosts are the public ones unless the fixture hands others in.
class ModelOverFakeTool : public ::testing::Test {
  protected:
    explicit ModelOverFakeTool(Endpoints endpoints = {})
        : model{ViewModelServices{tool, clock, std::move(endpoints), nullptr}}
    {
    }
    void TearDown() override { settleListReloads(model); }

    TempHome home;
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::shared_ptr<RecordingToolRunner> tool = std::make_shared<RecordingToolRunner>();
    ContainerViewModel model;
    CommandConsole &console = model.console();
};

// A view model over the stand-in tool seeded with its demo state (containers, images, volumes
// and networks; the containers list already read), in a temporary home, the desktop's actions
// recorded. Every wait is shortened to nothing unless the fixture hands in another clock.
template <typename ClockType> class ModelOverDemoStateWith : public ::testing::Test {
  protected:
    explicit ModelOverDemoStateWith(std::shared_ptr<ClockType> clock = std::make_shared<ClockType>(0.0))
        : clock(std::move(clock))
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString();
        await(model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                      RunningContainers::LeaveRemembered));
        ASSERT_FALSE(model.containerArea().containers().isEmpty());
    }
    void TearDown() override { settleListReloads(model); }

    // The container's row in a list read again now.
    ContainerListItem row(const QString &name)
    {
        await(model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                      RunningContainers::LeaveRemembered));
        for (const ContainerListItem &item : model.containerArea().containers()) {
            if (item.name == name)
                return item;
        }
        ADD_FAILURE() << "no container " << name.toStdString();
        return {};
    }

    TempHome home;
    SimEnvironment sim{home, SimEnvironment::Seed::Demo};
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{simToolPath()});
    std::shared_ptr<ClockType> clock;
    std::shared_ptr<RecordingPlatformActions> platform = std::make_shared<RecordingPlatformActions>();
    ContainerViewModel model{ViewModelServices{runner, clock, Endpoints{}, platform}};
};

class ModelOverDemoState : public ModelOverDemoStateWith<ScaledClock> {
  protected:
    using ModelOverDemoStateWith::ModelOverDemoStateWith;
};

} // namespace moorline::test
