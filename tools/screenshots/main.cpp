// Renders every tab of a main window over the container tool of MOORLINE_CONTAINER_TOOL, then
// the console and service states, the sheets (confirmations and sheets whose container has gone
// among them) and alerts, to PNG files in the folder given as the first argument.
#include "CommandShots.h"
#include "EditShots.h"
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

namespace {

QString folder;

void save(QWidget *widget, const QString &name)
{
    QTest::qWait(50);
    const QString path = folder + u'/' + name + u".png"_s;
    widget->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

QString fileName(QString title)
{
    return title.toLower().replace(u' ', u'-');
}

// The newest dialog or message box on screen.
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
    QObject::connect(window.content(), &ContentView::firstLoadFinished, [&loaded] { loaded = true; });
    window.show();
    return QTest::qWaitFor([&] { return loaded; }, 30000);
}

// Waits until no tool runs any more.
bool settle(MainWindow &window)
{
    return QTest::qWaitFor([&] { return window.model()->toolActivity().activeRuns() == 0; }, 30000);
}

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

} // namespace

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
    }
    closeDialogs();
    saveImagePulls(window);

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
