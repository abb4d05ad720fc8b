#pragma once

#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/FakeTools.h"
#include "support/RecordingPlatformActions.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace moorline::test {

// A view model over a recording fake tool, in a temporary home, with every wait shortened to nothing.
class ModelOverFakeTool : public ::testing::Test {
  protected:
    TempHome home;
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::shared_ptr<RecordingToolRunner> tool = std::make_shared<RecordingToolRunner>();
    ContainerViewModel model{ViewModelServices{tool, clock, Endpoints{}, nullptr}};
    CommandConsole &console = model.console();
};

// A view model over the stand-in tool seeded with its demo state (containers, images, volumes
// and networks; the containers list already read), in a temporary home, every wait shortened
// to nothing and the desktop's actions recorded.
class ModelOverDemoState : public ::testing::Test {
  protected:
    void SetUp() override
    {
        qputenv("CONTAINER_APP_ROOT", QFile::encodeName(home.path() + QStringLiteral("/app-root")));
        qputenv("CONTAINER_SIM_PULL_DELAY_MS", "0");
        const QStringList seed{QStringLiteral("sim"), QStringLiteral("seed-demo")};
        ASSERT_EQ(await(runner->run(seed)).exitCode, 0);
        await(model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                      RunningContainers::LeaveRemembered));
        ASSERT_FALSE(model.containerArea().containers().isEmpty());
    }
    void TearDown() override
    {
        qunsetenv("CONTAINER_APP_ROOT");
        qunsetenv("CONTAINER_SIM_PULL_DELAY_MS");
    }

    TempHome home;
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{simToolPath()});
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::shared_ptr<RecordingPlatformActions> platform = std::make_shared<RecordingPlatformActions>();
    ContainerViewModel model{ViewModelServices{runner, clock, Endpoints{}, platform}};
};

} // namespace moorline::test
