/*
 * Saves widgets as PNG files and waits on the window by running the event loop, so timers,
 * repaints and tool runs go on meanwhile. The two window waits end on their condition or after 30
 * seconds, and their result tells which. Callers typically take a sheet from topDialog(), save it
 * and clear the screen with closeDialogs() before the next one.
 */
#include "ShotSupport.h"

#include "state/containers/ContainersArea.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace moorline;

namespace shots {

// Has to exist on disk before the first save(), which creates no directories.
QString folder;

void save(QWidget *widget, const QString &name)
{
    // Lets pending layout and paint events run before the grab.
    QTest::qWait(50);
    const QString path = folder + u'/' + name + u".png"_s;
    widget->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

// Only spaces are replaced: "Disk Usage" becomes "disk-usage".
QString fileName(QString title)
{
    return title.toLower().replace(u' ', u'-');
}

// The last visible dialog in the topLevelWidgets() list wins; null when none is visible.
QWidget *topDialog()
{
    QWidget *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if ((qobject_cast<QDialog *>(widget)) && widget->isVisible())
            found = widget;
    return found;
}

void closeDialogs()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected); // a sheet with changes would ask first
    QTest::qWait(20);
}

std::optional<ContainerListItem> firstRunning(const QList<ContainerListItem> &containers)
{
    for (const ContainerListItem &item : containers)
        if (isRunningContainer(item))
            return item;
    return std::nullopt;
}

bool waitForFirstLoad(MainWindow &window)
{
    bool loaded = false;
    // Connected before show(), so a load that finishes early is not missed.
    QObject::connect(window.content(), &ContentView::firstLoadFinished, window.content(),
                     [&loaded] { loaded = true; });
    window.show();
    return QTest::qWaitFor([&] { return loaded; }, 30000);
}

// Returns true at once when no run is active, so the work has to be started before the call.
bool settle(MainWindow &window)
{
    return QTest::qWaitFor([&] { return window.model()->toolActivity().activeRuns() == 0; }, 30000);
}

} // namespace shots
