#pragma once
// The window's content over the stand-in tool holding its demo state: shown, its first load
// settled. Widget tests of the whole window derive theirs from it.

#include "support/ModelFixture.h"
#include "support/WidgetTestSupport.h"
#include "ui/window/ContentView.h"

#include <QSignalSpy>

namespace moorline::test {

class ContentOverDemoState : public ModelOverDemoState {
  protected:
    void SetUp() override
    {
        ModelOverDemoState::SetUp();
        if (HasFatalFailure())
            return;
        QSignalSpy loaded(&view, &ContentView::firstLoadFinished);
        view.resize(1180, 780);
        view.show();
        ASSERT_TRUE(loaded.wait(30000));
        ASSERT_TRUE(quiet());
    }
    void TearDown() override
    {
        EXPECT_TRUE(quiet());
        ModelOverDemoState::TearDown();
    }
    // No tool runs, and none for a while.
    bool quiet()
    {
        return waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; });
    }

    ContentView view{&model, nullptr};
};

} // namespace moorline::test
