#include "state/window/Clock.h"

#include <qcorotimer.h>

using namespace Qt::StringLiterals;

namespace moorline {

QCoro::Task<> SystemClock::sleep(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

QCoro::Task<> ScaledClock::sleep(std::chrono::milliseconds duration)
{
    m_requested += duration;
    ++m_count;
    co_await QCoro::sleepFor(std::chrono::milliseconds(static_cast<qint64>(duration.count() * m_factor)));
}

} // namespace moorline
