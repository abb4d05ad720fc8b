#pragma once

#include <QDateTime>

#include <qcorotask.h>

#include <chrono>

namespace moorline {

// Every wait of the application goes through one clock, so tests can shorten them.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
};

// Waits in real time on the main event loop.
class SystemClock : public Clock {
  public:
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
};

// Waits a fixed fraction of each requested duration (a factor of 0 yields to the
// event loop only) and remembers what was asked for.
class ScaledClock : public Clock {
  public:
    explicit ScaledClock(double factor) : m_factor(factor) {}
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    std::chrono::milliseconds totalRequested() const { return m_requested; }
    int sleepCount() const { return m_count; }

  private:
    double m_factor;
    std::chrono::milliseconds m_requested{0};
    int m_count = 0;
};

} // namespace moorline
