#pragma once

#include "state/ContainerViewModel.h"
#include "support/FakeTools.h"
#include "support/TestSupport.h"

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

} // namespace moorline::test
