#pragma once

#include "state/window/Clock.h"

#include <QDateTime>

#include <chrono>
#include <functional>

namespace moorline::test {

// A clock whose time moves only when the test says so, from 2026-03-01 12:00 UTC. Its waits
// take `waitScale` of the time asked for (none by default) and are counted as a ScaledClock's.
class HandClock : public ScaledClock {
  public:
    explicit HandClock(double waitScale = 0.0) : ScaledClock(waitScale) {}

    QDateTime now() const override { return m_now; }
    void advance(std::chrono::milliseconds by) { m_now = m_now.addMSecs(by.count()); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    // Runs at the start of each wait, as if it happened while the clock waited.
    std::function<void()> duringWait;

  private:
    QDateTime m_now{QDate(2026, 3, 1), QTime(12, 0), Qt::UTC};
};

} // namespace moorline::test
