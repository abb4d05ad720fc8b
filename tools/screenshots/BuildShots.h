#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace moorline {

class MainWindow;

// The Images tab's build sheet: its options, a running build and a failed one; each saved
// through `save`.
void saveBuildShots(MainWindow &window, const std::function<void(QWidget *, const QString &)> &save);

} // namespace moorline
