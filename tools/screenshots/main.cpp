// Renders every tab of a main window over the container tool of MOORLINE_CONTAINER_TOOL, then
// the console and service states, the sheets (confirmations and sheets whose container has gone
// among them) and alerts, to PNG files in the folder given as the first argument.
#include "BuildShots.h"
#include "CommandShots.h"
#include "EditShots.h"
#include "RunSheetShots.h"
#include "ShotSupport.h"
#include "Shots.h"
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "ui/containers/ContainerLogsWindow.h"
#include "ui/containers/ContainersView.h"
#include "ui/containers/EditContainerSheet.h"
#include "ui/containers/SettingsTable.h"
#include "ui/images/ImagesView.h"
#include "ui/images/SearchView.h"
#include "ui/registries/RegistriesSheet.h"
#include "ui/snapshots/SnapshotsView.h"
#include "ui/stats/DiskView.h"
#include "ui/system/InstallStatusSheet.h"
#include "ui/system/StopSystemSheet.h"
#include "ui/volumes/VolumesView.h"
#include "ui/widgets/FocusRingStyle.h"
#include "ui/widgets/ListSection.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace moorline;

using namespace shots;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFocusRingStyle();
    QApplication::setOrganizationName(u"Moorline"_s);
    QApplication::setApplicationName(u"Moorline"_s);
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"build/screenshots"_s;
    QDir().mkpath(folder);

    MainWindow window;
    window.resize(1180, 780);
    if (!waitForFirstLoad(window)) {
        std::fprintf(stderr, "screenshots: the first load did not finish\n");
        return 1;
    }
    // Two containers that start with the app, so the Auto-start column shows ticked boxes.
    window.model()->containerArea().addAutoStart(u"web"_s);
    window.model()->containerArea().addAutoStart(u"db"_s);
    // A few recorded runs, so the console and the log have something to show.
    QCoro::waitFor(window.model()->containerArea().refreshContainers(ReloadRecording::Shown,
                                                                     RunningContainers::Remember));
    QCoro::waitFor(window.model()->imageArea().refreshImages(ReloadRecording::Shown));
    QTabWidget *tabs = window.content()->tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(300); // tabs that load on appearance
        if (auto *disk = qobject_cast<DiskView *>(window.content()->page(i)))
            (void)QTest::qWaitFor([disk] { return disk->usageTable()->rowCount() > 0; }, 10000);
        save(&window, u"tab-"_s + fileName(tabs->tabText(i)));
    }
    saveSmallWindow(window);
    saveDiskSheet(window);
    saveFixPermissionsSheets(window);

    // The Containers tab's sheets, for its first running container, once its use has a history.
    tabs->setCurrentIndex(0);
    auto *containers = window.content()->page<ContainersView>();
    if (const std::optional<ContainerListItem> running =
            firstRunning(window.model()->containerArea().containers())) {
        containers->table()->selectId(running->id);
        const StatsArea *stats = &window.model()->statsArea();
        (void)QTest::qWaitFor([stats, id = running->id] { return stats->history().value(id).size() >= 6; },
                              30000);
    }
    save(&window, u"containers-selected"_s);
    for (const char *button : {"inspect", "editContainer", "duplicate"}) {
        containers->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        if (QWidget *sheet = topDialog())
            save(sheet, u"sheet-"_s + QString::fromLatin1(button));
        // Each further tab of the edit sheet.
        if (auto *editor = qobject_cast<EditContainerSheet *>(topDialog());
            editor && editor->mode() == EditContainerSheet::Mode::Edit) {
            for (int i = 1; i < editor->tabs()->count(); ++i) {
                editor->tabs()->setCurrentIndex(i);
                save(editor, u"sheet-editContainer-"_s + fileName(editor->tabs()->tabText(i)));
            }
        }
        closeDialogs();
    }

    // The selected container's logs window with a search in progress.
    containers->findChild<QPushButton *>(u"logs"_s)->click();
    if (ContainerLogsWindow *logs = containers->findChild<ContainerLogsWindow *>()) {
        (void)QTest::qWaitFor([logs] { return logs->feed()->phase() == ContainerLogFeed::Phase::Following; },
                              10000);
        QTest::qWait(300);
        logs->searchField()->setText(u"start"_s);
        logs->findNext();
        save(logs, u"window-logs-search"_s);
        logs->close();
    }

    // The confirmation before "Clean Up Inactive".
    containers->findChild<QPushButton *>(u"prune"_s)->click();
    if (QWidget *sheet = topDialog())
        save(sheet, u"sheet-confirm-clean-up"_s);
    closeDialogs();

    saveEditOutcomes(window, containers);
    saveEditShots(window, containers, [](QWidget *widget, const QString &name) { save(widget, name); });
    saveSeveralSelected(window, containers);
    saveFiltered(window, containers);

    // Sheets whose container has gone meanwhile (deleted here from outside the window).
    for (const char *button : {"editContainer", "inspect"}) {
        const std::optional<ContainerListItem> running =
            firstRunning(window.model()->containerArea().containers());
        if (!running)
            break;
        containers->table()->selectId(running->id);
        containers->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        const QStringList deletion{u"delete"_s, u"--force"_s, running->id};
        QCoro::waitFor(window.model()->services().runner->run(deletion));
        QCoro::waitFor(window.model()->containerArea().refreshContainers(ReloadRecording::Silent,
                                                                         RunningContainers::LeaveRemembered));
        if (QWidget *sheet = topDialog())
            save(sheet, u"sheet-"_s + QString::fromLatin1(button) + u"-gone"_s);
        closeDialogs();
    }

    // The confirmation before a volume goes.
    tabs->setCurrentIndex(2);
    auto *volumes = window.content()->page<VolumesView>();
    if (!window.model()->volumeArea().volumes().isEmpty()) {
        volumes->table()->selectId(window.model()->volumeArea().volumes().first().id);
        volumes->findChild<QPushButton *>(u"delete"_s)->click();
        if (QWidget *sheet = topDialog())
            save(sheet, u"sheet-confirm-delete-volume"_s);
        closeDialogs();
    }

    // The Images tab's run sheet, with a row in each list.
    tabs->setCurrentIndex(1);
    auto *images = window.content()->page<ImagesView>();
    if (!window.model()->imageArea().images().isEmpty())
        images->table()->selectId(window.model()->imageArea().images().first().id);
    images->findChild<QPushButton *>(u"run"_s)->click();
    if (QWidget *sheet = topDialog()) {
        save(sheet, u"sheet-run-image"_s);
        // The last row added comes into view with the focus.
        for (QPushButton *button : sheet->findChildren<QPushButton *>())
            if (button->text().startsWith(u"Add "_s))
                button->click();
        save(sheet, u"sheet-run-image-rows"_s);
        const QList<ContainerListItem> listed = window.model()->containerArea().containers();
        if (auto *run = qobject_cast<RunImageSheet *>(sheet); run && !listed.isEmpty()) {
            saveRunSheetStates(run, listed.first().name, save);
            // Cancel throws away what was typed without asking.
            if (QPointer<RunImageSheet> open = run; open)
                run->findChild<QPushButton *>(u"cancel"_s)->click();
        }
    }
    closeDialogs();
    saveImagePulls(window);
    saveBuildShots(window, [](QWidget *widget, const QString &name) { save(widget, name); });

    saveRegistries(window);
    saveDiskResult(window);
    saveSnapshotRefusal(window);
    saveCommandAndLogShots(window, [](QWidget *widget, const QString &name) { save(widget, name); });

    // Last: stopping the system stops every container.
    saveConsoleAndServiceStates(window);

    // The install progress sheet over a console that shows a Homebrew run.
    window.model()->console().record(
        {u"brew install container"_s,
         u"==> Fetching container\n==> Downloading https://ghcr.io/v2/homebrew/core/"
         u"container/blobs/sha256:4be0\n==> Pouring container--0.7.1.arm64_sequoia"
         u".bottle.tar.gz"_s,
         {},
         {}});
    {
        InstallStatusSheet sheet(&window.model()->installArea(), &window.model()->console(), &window);
        sheet.show();
        save(&sheet, u"sheet-install-status"_s);
    }

    // The alerts of a window that finds no tool and no Homebrew.
    ViewModelServices missing;
    missing.runner = std::make_shared<ContainerCLI>(QStringList{u"/nonexistent/container"_s});
    MainWindow lonely(missing);
    lonely.model()->installArea().setHomebrewPaths({u"/nonexistent/brew"_s});
    lonely.resize(1180, 780);
    waitForFirstLoad(lonely);
    if (QMessageBox *prompt = lonely.content()->installPrompt()) {
        save(prompt, u"alert-install"_s);
        prompt->reject();
    }
    // The prompt of the other kind of system (on macOS: the stand-in's; elsewhere: Homebrew's).
    {
        MainWindow other(missing);
        other.model()->installArea().setOffersHomebrew(!InstallArea::homebrewInstallsHere());
        other.resize(1180, 780);
        waitForFirstLoad(other);
        if (QMessageBox *prompt = other.content()->installPrompt()) {
            save(prompt, InstallArea::homebrewInstallsHere() ? u"alert-install-stand-in"_s
                                                             : u"alert-install-homebrew"_s);
            prompt->reject();
        }
    }
    QCoro::waitFor(lonely.model()->installArea().installContainerTool());
    if (QMessageBox *prompt = lonely.content()->homebrewPrompt())
        save(prompt, u"alert-homebrew"_s);
    closeDialogs();
    return 0;
}
