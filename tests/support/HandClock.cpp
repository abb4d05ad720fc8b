#include "support/HandClock.h"

namespace moorline::test {

QCoro::Task<> HandClock::sleep(std::chrono::milliseconds duration)
{
    if (duringWait)
        duringWait();
    return ScaledClock::sleep(duration);
}

} // namespace moorline::test
