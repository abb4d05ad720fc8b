#pragma once
// What every picture of the screenshot tool shares: where they go, saving one, the dialog on top,
// and waiting for the window's loads.

#include "records/ListRecords.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace moorline {
class MainWindow;
}

namespace shots {

// The folder the pictures go to.
extern QString folder;

void save(QWidget *widget, const QString &name);
QString fileName(QString title);
// The newest dialog or message box on screen.
QWidget *topDialog();
void closeDialogs();
std::optional<moorline::ContainerListItem> firstRunning(const QList<moorline::ContainerListItem> &containers);
bool waitForFirstLoad(moorline::MainWindow &window);
// Waits until no tool runs any more.
bool settle(moorline::MainWindow &window);

} // namespace shots
