#pragma once

#include <QAbstractButton>

#include <qcorotask.h>

#include <functional>

namespace moorline {

// Enables or disables a button by its rule, but keeps it disabled while an operation it
// started is still running.
void setActionEnabled(QAbstractButton *button, bool rule);

// Marks the button busy (disabled) until the operation, already started, has finished;
// then calls `rulesChanged` so the view applies its enabled rules again.
void runFromButton(QAbstractButton *button, QCoro::Task<> operation, std::function<void()> rulesChanged);

} // namespace moorline
