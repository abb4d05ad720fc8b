#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace moorline {

class ContainersView;
class MainWindow;

// The question before an edit sheet's changes are thrown away, and the Containers tab after a
// successful edit with the console panel open, at the window's size and at 900×600; each saved
// through `save`.
void saveEditShots(MainWindow &window, ContainersView *containers,
                   const std::function<void(QWidget *, const QString &)> &save);

} // namespace moorline
