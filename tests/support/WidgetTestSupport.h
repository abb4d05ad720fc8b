#pragma once
// Helpers for the widget tests.

#include <QDeadlineTimer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>

namespace moorline::test {

// The object names of the enabled push buttons below a widget that are not hidden there (the
// widget itself need not be on screen), in creation order.
inline QStringList enabledButtons(const QWidget &root)
{
    QStringList names;
    for (const QPushButton *button : root.findChildren<QPushButton *>())
        if (button->isEnabled() && button->isVisibleTo(&root))
            names.append(button->objectName());
    return names;
}

// Waits until `idle` holds and keeps holding for a while (15 checks 20 ms apart): an
// operation's steps leave short gaps between their tool runs, even on a zero-length clock.
// False when that never happens within `timeoutMs`.
inline bool waitUntilQuiet(const std::function<bool()> &idle, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    int quiet = 0;
    while (quiet < 15) {
        if (!QTest::qWaitFor(idle, int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
        QTest::qWait(20);
        quiet = idle() ? quiet + 1 : 0;
        if (deadline.hasExpired())
            return false;
    }
    return true;
}

} // namespace moorline::test
