#include "Shots.h"

#include "ShotSupport.h"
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

namespace shots {

// The console panel open over a result and a long output, a focused button's ring, and the
// lists while the container system is stopped.
void saveConsoleAndServiceStates(MainWindow &window)
{
    QTabWidget *tabs = window.content()->tabs();
    ContainerViewModel *model = window.model();
    tabs->setCurrentIndex(2);
    QCoro::waitFor(model->volumeArea().createVolume(u"scratch"_s));
    settle(window);
    save(&window, u"console-result"_s);
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines.append(u"line %1 of a long output"_s.arg(i));
    model->console().record({u"container logs web"_s, lines.join(u'\n'), {}, {}});
    save(&window, u"console-long-output"_s);

    // The focus as the keyboard leaves it, in the active window.
    tabs->setCurrentIndex(0);
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    if (auto *refresh = window.content()->page(0)->findChild<QPushButton *>(u"refresh"_s)) {
        refresh->setFocus(Qt::TabFocusReason);
        QTest::keyClick(refresh, Qt::Key_Tab);
    }
    save(&window, u"focus-ring"_s);

    // The stop asks first, naming the running containers.
    window.content()->findChild<QPushButton *>(u"stopService"_s)->click();
    ContentView *content = window.content();
    (void)QTest::qWaitFor([content] { return content->stopSystemSheet() != nullptr; }, 30000);
    if (StopSystemSheet *sheet = content->stopSystemSheet()) {
        save(sheet, u"sheet-confirm-stop-system"_s);
        sheet->confirmButton()->click();
    }
    (void)QTest::qWaitFor([model] { return model->containerArea().listStatus().isOutOfDate(); }, 30000);
    settle(window);
    save(&window, u"service-stopped"_s);
    window.content()->findChild<QPushButton *>(u"startService"_s)->click();
    (void)QTest::qWaitFor([model] { return !model->containerArea().listStatus().isOutOfDate(); }, 30000);
    settle(window);
}

// The Snapshots tab after a deletion the running container system refused.
void saveSnapshotRefusal(MainWindow &window)
{
    QTabWidget *tabs = window.content()->tabs();
    auto *snapshots = window.content()->page<SnapshotsView>();
    tabs->setCurrentIndex(window.content()->pageIndex<SnapshotsView>());
    const QList<SnapshotItem> rows = window.model()->snapshotArea().snapshots();
    if (!snapshots || rows.isEmpty())
        return;
    snapshots->table()->selectId(rows.first().id);
    snapshots->findChild<QPushButton *>(u"delete"_s)->click();
    settle(window);
    save(&window, u"snapshots-delete-refused"_s);
    tabs->setCurrentIndex(0);
}

// Several containers selected at once, and the one question their deletion asks.
void saveSeveralSelected(MainWindow &window, ContainersView *containers)
{
    containers->table()->view()->selectAll();
    save(&window, u"containers-several-selected"_s);
    containers->findChild<QPushButton *>(u"delete"_s)->click();
    if (QWidget *sheet = topDialog())
        save(sheet, u"sheet-confirm-delete-containers"_s);
    closeDialogs();
    containers->table()->selectId(QString());
}

// The list filtered, the filter field with its clear button.
void saveFiltered(MainWindow &window, ContainersView *containers)
{
    auto *filter = containers->findChild<QLineEdit *>(u"filterField"_s);
    if (!filter)
        return;
    filter->setText(u"web"_s);
    save(&window, u"containers-filtered"_s);
    filter->clear();
}

// The Registries sheet signed in to the stand-in's private registry, and the sign-in sheet
// after a refused password.
void saveRegistries(MainWindow &window)
{
    window.content()->showRegistries();
    auto *search = window.content()->page<SearchView>();
    RegistriesSheet *sheet = search ? search->registriesSheet() : nullptr;
    if (!sheet)
        return;
    RegistriesArea &registries = window.model()->registriesArea();
    QCoro::waitFor(registries.signIn(u"registry.example.com"_s, u"demo"_s, u"demo-secret"_s));
    settle(window);
    save(sheet, u"sheet-registries"_s);
    sheet->signInButton()->click();
    if (SignInSheet *signIn = sheet->signInSheet()) {
        signIn->serverField()->setText(u"registry.example.com"_s);
        signIn->userField()->setText(u"demo"_s);
        signIn->passwordField()->setText(u"wrong"_s);
        signIn->signInButton()->click();
        (void)QTest::qWaitFor([signIn] { return signIn->signInButton()->isEnabled(); }, 10000);
        save(signIn, u"sheet-sign-in-failed"_s);
    }
    closeDialogs();
    closeDialogs();
    window.content()->tabs()->setCurrentIndex(0);
}

// The Images tab's "Pull…" sheet, and a pull the private registry refuses: the console's
// sign-in message with the Registries sheet it brings up.
void saveImagePulls(MainWindow &window)
{
    auto *images = window.content()->page<ImagesView>();
    images->findChild<QPushButton *>(u"pull"_s)->click();
    if (PullImageSheet *sheet = images->pullSheet()) {
        sheet->referenceField()->setText(u"redis:7"_s);
        save(sheet, u"sheet-pull-image"_s);
    }
    closeDialogs();
    QCoro::waitFor(window.model()->imageArea().pullImage(u"registry.example.com/acme/billing:2.1"_s));
    settle(window);
    save(&window, u"images-pull-wants-sign-in"_s);
    if (QWidget *sheet = topDialog())
        save(sheet, u"sheet-registries-after-refused-pull"_s);
    closeDialogs();
}

// The Disk tab's sheet: what "Reclaim Space" would remove.
// The edit sheet's answers in place: a failed edit, and the question before a missing host folder.
void saveEditOutcomes(MainWindow &window, ContainersView *containers)
{
    const std::optional<ContainerListItem> running =
        firstRunning(window.model()->containerArea().containers());
    if (!running)
        return;
    const auto applyAndWait = [](EditContainerSheet *editor) {
        editor->applyButton()->click();
        (void)QTest::qWaitFor([editor] { return !editor->isBusy(); }, 20000);
    };
    containers->table()->selectId(running->id);
    containers->findChild<QPushButton *>(u"editContainer"_s)->click();
    if (auto *editor = qobject_cast<EditContainerSheet *>(topDialog())) {
        qputenv("CONTAINER_SIM_FAULTS",
                R"({"run": {"exit": 1, "stderr": "Error: no space left on device\n"}})");
        editor->memoryField()->setText(u"1g"_s);
        applyAndWait(editor);
        qunsetenv("CONTAINER_SIM_FAULTS");
        save(editor, u"sheet-editContainer-failed"_s);
        editor->mountsTable()->appendRow(
            {u"bind"_s, QDir::homePath() + u"/projects/sitte"_s, u"/srv"_s, QString()});
        editor->exportCheck()->setChecked(true);
        applyAndWait(editor);
        save(editor, u"sheet-editContainer-missing-folder"_s);
    }
    closeDialogs();
}

void saveDiskSheet(MainWindow &window)
{
    QTabWidget *tabs = window.content()->tabs();
    auto *disk = window.content()->page<DiskView>();
    tabs->setCurrentIndex(window.content()->pageIndex<DiskView>());
    disk->showReclaimSheet();
    (void)QTest::qWaitFor([disk] { return disk->reclaimSheet() != nullptr; }, 10000);
    QTest::qWait(100);
    if (ReclaimSpaceSheet *sheet = disk->reclaimSheet())
        save(sheet, u"sheet-reclaim-space"_s);
    closeDialogs();
}

// The Volumes tab's permission sheet: for a volume a running container mounts, and for one
// that no container mounts (made for the picture and deleted again).
void saveFixPermissionsSheets(MainWindow &window)
{
    ContainerViewModel *model = window.model();
    window.content()->tabs()->setCurrentIndex(window.content()->pageIndex<VolumesView>());
    auto *volumes = window.content()->page<VolumesView>();
    QCoro::waitFor(model->services().runner->run({u"volume"_s, u"create"_s, u"unused"_s}));
    QCoro::waitFor(model->volumeArea().refreshVolumes(ReloadRecording::Silent));
    for (const QString &volume : {u"webdata"_s, u"unused"_s}) {
        volumes->table()->selectId(volume);
        volumes->findChild<QPushButton *>(u"fixPermissions"_s)->click();
        if (QWidget *sheet = topDialog())
            save(sheet,
                 volume == u"unused"_s ? u"sheet-fix-permissions-unmounted"_s : u"sheet-fix-permissions"_s);
        closeDialogs();
    }
    QCoro::waitFor(model->services().runner->run({u"volume"_s, u"delete"_s, u"unused"_s}));
    QCoro::waitFor(model->volumeArea().refreshVolumes(ReloadRecording::Silent));
}

// The Disk tab after "Reclaim Space" took the stopped containers, one of which was started
// from outside while the sheet was open: the console names it as kept.
void saveDiskResult(MainWindow &window)
{
    auto *disk = window.content()->page<DiskView>();
    window.content()->tabs()->setCurrentIndex(window.content()->pageIndex<DiskView>());
    disk->showReclaimSheet();
    (void)QTest::qWaitFor([disk] { return disk->reclaimSheet() != nullptr; }, 10000);
    ReclaimSpaceSheet *sheet = disk->reclaimSheet();
    QTreeWidgetItem *stopped = sheet ? sheet->groupItem(ReclaimGroup::StoppedContainers) : nullptr;
    if (!stopped || stopped->childCount() < 2)
        return closeDialogs();
    stopped->setCheckState(0, Qt::Checked);
    const QStringList start{u"start"_s, stopped->child(0)->text(0)};
    QCoro::waitFor(window.model()->services().runner->run(start));
    sheet->confirmButton()->click();
    DiskArea *area = &window.model()->diskArea();
    (void)QTest::qWaitFor([area] { return !area->isReclaiming(); }, 10000);
    settle(window);
    save(&window, u"disk-reclaimed"_s);
}

// Every tab, and the Edit and Run sheets, of a window made as small as a laptop's screen allows.
void saveSmallWindow(MainWindow &window)
{
    const QSize size = window.size();
    window.resize(900, 600);
    QTabWidget *tabs = window.content()->tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(100);
        save(&window, u"small-tab-"_s + fileName(tabs->tabText(i)));
    }
    for (const auto &[tab, button] : {std::pair{0, u"editContainer"_s}, std::pair{1, u"run"_s}}) {
        tabs->setCurrentIndex(tab);
        auto *section = qobject_cast<ListSectionCore *>(window.content()->page(tab));
        section->table()->view()->selectRow(0);
        save(&window, u"small-selected-"_s + button);
        section->findChild<QPushButton *>(button)->click();
        if (QWidget *sheet = topDialog())
            save(sheet, u"small-sheet-"_s + button);
        closeDialogs();
    }
    tabs->setCurrentIndex(0);
    window.resize(size);
}

} // namespace shots
