#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace moorline {

class MainWindow;

// The Command tab's refusals and its terminal offer, and the Logs tab with a run that
// succeeded and one that failed selected; each saved through `save`.
void saveCommandAndLogShots(MainWindow &window, const std::function<void(QWidget *, const QString &)> &save);

} // namespace moorline
