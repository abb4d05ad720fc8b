// What every list tab shares through its tab page, once for each of the five tabs against the
// stand-in tool holding the demo state: actions that follow the selection as buttons and as
// context menu entries (Images and Snapshots included) and act on the row the user sees,
// whatever the sort and filter; the confirmation before a deletion that cannot be undone; the
// inspect sheet, opened only by a double click or Return and following its row; the name
// field's "Create".
#include "cli/ContainerCLI.h"
#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/TestSupport.h"
#include "support/WidgetTestSupport.h"
#include "throughput/NetworkThroughputMonitor.h"
#include "ui/containers/ContainersView.h"
#include "ui/images/ImagesView.h"
#include "ui/networks/NetworksView.h"
#include "ui/snapshots/SnapshotsView.h"
#include "ui/volumes/VolumesView.h"
#include "ui/widgets/ResourceTable.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

// What a test needs to know of one tab: how to make it and fill its list, a row its "delete"
// removes, and which buttons are enabled without and with that row selected.
struct ContainersTab {
    using View = ContainersView;
    static std::unique_ptr<View> make(ContainerViewModel &model)
    {
        return std::make_unique<View>(&model, [](const QUrl &) {});
    }
    static void fill(ContainerViewModel &, ToolRunner &, const QString &) {}
    static QString rowId(ContainerViewModel &) { return u"db"_s; }
    static QString rowName() { return u"db"_s; }
    static QString inspectTitle() { return u"Container db"_s; }
    static QStringList idle() { return {u"refresh"_s, u"prune"_s}; }
    // db is stopped: no shell, nothing to stop.
    static QStringList selected()
    {
        return idle() + QStringList{u"start"_s,          u"delete"_s,      u"editContainer"_s,
                                    u"duplicate"_s,      u"updateImage"_s, u"openFolder"_s,
                                    u"openBindMounts"_s, u"inspect"_s,     u"logs"_s};
    }
    static QStringList menu()
    {
        return {u"start"_s,     u"stop"_s,        u"delete"_s,     u"editContainer"_s,
                u"duplicate"_s, u"updateImage"_s, u"openFolder"_s, u"openBindMounts"_s,
                u"inspect"_s,   u"logs"_s,        u"openShell"_s};
    }
    // With every row selected: what acts on several rows at once.
    static QStringList several() { return idle() + QStringList{u"start"_s, u"stop"_s, u"delete"_s}; }
    // A stopped container goes in one click.
    static bool asksBeforeDelete() { return false; }
    // static runs: deleting it with db asks once, naming both, and forces the one run.
    static void prepareSecond(ContainerViewModel &, ToolRunner &) {}
    static QString secondId(ContainerViewModel &) { return u"static"_s; }
    static QString secondName() { return u"static"_s; }
    static bool asksBeforeDeletingBoth() { return true; }
    static QString bothDeletedCommand() { return u"container delete --force db static"_s; }
    static QStringList removedElsewhere() { return {u"delete"_s, u"--force"_s, u"db"_s}; }
    static void reload(ContainerViewModel &model)
    {
        await(model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                      RunningContainers::LeaveRemembered));
    }
};

struct ImagesTab {
    using View = ImagesView;
    static std::unique_ptr<View> make(ContainerViewModel &model) { return std::make_unique<View>(&model); }
    static void fill(ContainerViewModel &model, ToolRunner &, const QString &)
    {
        await(model.imageArea().refreshImages(ReloadRecording::Silent));
    }
    // No container uses httpd.
    static QString rowId(ContainerViewModel &model)
    {
        for (const ImageListItem &image : model.imageArea().images())
            if (image.reference == rowName())
                return image.id;
        return {};
    }
    static QString rowName() { return u"docker.io/library/httpd:2.4"_s; }
    static QString inspectTitle() { return u"Image docker.io/library/httpd:2.4"_s; }
    static QStringList idle() { return {u"refresh"_s, u"pull"_s, u"build"_s, u"buildHistory"_s}; }
    static QStringList selected() { return idle() + menu(); }
    static QStringList menu() { return {u"delete"_s, u"run"_s, u"updateImage"_s, u"inspect"_s}; }
    static QStringList several() { return idle() + QStringList{u"delete"_s}; }
    // An image can be pulled again (or built).
    static bool asksBeforeDelete() { return false; }
    // Once the static container has gone, nothing uses its image either.
    static void prepareSecond(ContainerViewModel &model, ToolRunner &runner)
    {
        ASSERT_EQ(await(runner.run({u"delete"_s, u"--force"_s, u"static"_s})).exitCode, 0);
        await(model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                      RunningContainers::LeaveRemembered));
    }
    static QString secondId(ContainerViewModel &model)
    {
        for (const ImageListItem &image : model.imageArea().images())
            if (image.reference == secondName())
                return image.id;
        return {};
    }
    static QString secondName() { return u"docker.io/nginxinc/nginx-unprivileged:latest"_s; }
    static bool asksBeforeDeletingBoth() { return false; }
    static QString bothDeletedCommand()
    {
        return u"container image delete docker.io/library/httpd:2.4 docker.io/nginxinc/nginx-unprivileged:latest"_s;
    }
    static QStringList removedElsewhere() { return {u"image"_s, u"delete"_s, rowName()}; }
    static void reload(ContainerViewModel &model)
    {
        await(model.imageArea().refreshImages(ReloadRecording::Silent));
    }
};

struct VolumesTab {
    using View = VolumesView;
    static std::unique_ptr<View> make(ContainerViewModel &model) { return std::make_unique<View>(&model); }
    // The demo's volumes are all in use; "spare" is not.
    static void fill(ContainerViewModel &model, ToolRunner &runner, const QString &)
    {
        ASSERT_EQ(await(runner.run({u"volume"_s, u"create"_s, u"spare"_s})).exitCode, 0);
        await(model.volumeArea().refreshVolumes(ReloadRecording::Silent));
    }
    static QString rowId(ContainerViewModel &) { return u"spare"_s; }
    static QString rowName() { return u"spare"_s; }
    static QString inspectTitle() { return u"Volume spare"_s; }
    static QStringList idle() { return {u"create"_s, u"refresh"_s}; }
    static QStringList selected() { return idle() + menu(); }
    static QStringList menu() { return {u"delete"_s, u"reveal"_s, u"fixPermissions"_s, u"inspect"_s}; }
    static QStringList several() { return idle() + QStringList{u"delete"_s}; }
    static bool asksBeforeDelete() { return true; }
    static void prepareSecond(ContainerViewModel &, ToolRunner &runner)
    {
        ASSERT_EQ(await(runner.run({u"volume"_s, u"create"_s, u"spare2"_s})).exitCode, 0);
    }
    static QString secondId(ContainerViewModel &) { return u"spare2"_s; }
    static QString secondName() { return u"spare2"_s; }
    static bool asksBeforeDeletingBoth() { return true; }
    static QString bothDeletedCommand() { return u"container volume delete spare spare2"_s; }
    static QStringList removedElsewhere() { return {u"volume"_s, u"delete"_s, u"spare"_s}; }
    static void reload(ContainerViewModel &model)
    {
        await(model.volumeArea().refreshVolumes(ReloadRecording::Silent));
    }
    static QString createdCommand() { return u"container volume create data"_s; }
    static QStringList names(ContainerViewModel &model)
    {
        QStringList names;
        for (const VolumeListItem &volume : model.volumeArea().volumes())
            names.append(volume.name);
        return names;
    }
};

struct NetworksTab {
    using View = NetworksView;
    static std::unique_ptr<View> make(ContainerViewModel &model)
    {
        // Counters of no real interface; the monitor only runs while the tab is shown anyway.
        auto counters = std::make_shared<ScriptedInterfaceCounters>();
        auto clock = std::make_shared<ScaledClock>(0.0);
        return std::make_unique<View>(&model, new NetworkThroughputMonitor(counters, clock));
    }
    // The demo's network has containers on it; "spare" has none.
    static void fill(ContainerViewModel &model, ToolRunner &runner, const QString &)
    {
        ASSERT_EQ(await(runner.run({u"network"_s, u"create"_s, u"spare"_s})).exitCode, 0);
        await(model.networkArea().refreshNetworks(ReloadRecording::Silent));
    }
    static QString rowId(ContainerViewModel &) { return u"spare"_s; }
    static QString rowName() { return u"spare"_s; }
    static QString inspectTitle() { return u"Network spare"_s; }
    static QStringList idle() { return {u"create"_s, u"refresh"_s}; }
    static QStringList selected() { return idle() + menu(); }
    static QStringList menu() { return {u"delete"_s, u"inspect"_s}; }
    static QStringList several() { return idle() + QStringList{u"delete"_s}; }
    static bool asksBeforeDelete() { return false; }
    static void prepareSecond(ContainerViewModel &, ToolRunner &runner)
    {
        ASSERT_EQ(await(runner.run({u"network"_s, u"create"_s, u"spare2"_s})).exitCode, 0);
    }
    static QString secondId(ContainerViewModel &) { return u"spare2"_s; }
    static QString secondName() { return u"spare2"_s; }
    static bool asksBeforeDeletingBoth() { return false; }
    static QString bothDeletedCommand() { return u"container network delete spare spare2"_s; }
    static QStringList removedElsewhere() { return {u"network"_s, u"delete"_s, u"spare"_s}; }
    static void reload(ContainerViewModel &model)
    {
        await(model.networkArea().refreshNetworks(ReloadRecording::Silent));
    }
    static QString createdCommand() { return u"container network create data"_s; }
    static QStringList names(ContainerViewModel &model)
    {
        QStringList names;
        for (const NetworkListItem &network : model.networkArea().networks())
            names.append(network.name);
        return names;
    }
};

struct SnapshotsTab {
    using View = SnapshotsView;
    static std::unique_ptr<View> make(ContainerViewModel &model) { return std::make_unique<View>(&model); }
    static void fill(ContainerViewModel &model, ToolRunner &tool, const QString &appRoot)
    {
        for (const QString &name : {u"one"_s, u"two"_s})
            ASSERT_TRUE(QDir().mkpath(appRoot + u"/snapshots/"_s + name));
        model.snapshotArea().refreshSnapshots();
        // Snapshots are deleted only while the container system is stopped.
        ASSERT_EQ(await(tool.run({u"system"_s, u"stop"_s})).exitCode, 0);
    }
    static QString rowId(ContainerViewModel &) { return u"one"_s; }
    static QString rowName() { return u"one"_s; }
    // "Delete All" needs snapshots, not a selection.
    static QStringList idle() { return {u"refresh"_s, u"deleteAll"_s}; }
    static QStringList selected() { return {u"refresh"_s, u"delete"_s, u"deleteAll"_s}; }
    // One snapshot at a time: Ctrl+A selects nothing more.
    static QStringList several() { return idle(); }
    static QStringList menu() { return {u"delete"_s}; }
    static bool asksBeforeDelete() { return true; }
};

template <typename Tab> class ListTabTest : public test::ModelOverDemoState {
  protected:
    void SetUp() override
    {
        ModelOverDemoState::SetUp();
        if (HasFatalFailure())
            return;
        Tab::fill(model, *runner, home.path() + u"/app-root"_s);
        if (HasFatalFailure())
            return;
        view = Tab::make(model);
        ASSERT_NE(view->rows()->rowOf(Tab::rowId(model)), -1) << Tab::rowName().toStdString();
    }
    void TearDown() override
    {
        // Operations a test started finish before the view and the model go.
        EXPECT_TRUE(test::waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; }));
        view.reset();
        ModelOverDemoState::TearDown();
    }

    QStringList enabledButtons() const { return test::enabledButtons(*view); }
    QStringList menuEntries(bool onlyEnabled) const
    {
        QStringList names;
        for (const QAction *entry : view->contextMenu()->actions())
            if (!onlyEnabled || entry->isEnabled())
                names.append(entry->objectName());
        return names;
    }
    QAction *entry(const QString &name) const
    {
        for (QAction *entry : view->contextMenu()->actions())
            if (entry->objectName() == name)
                return entry;
        return nullptr;
    }
    QPushButton *button(const QString &name) const { return view->template findChild<QPushButton *>(name); }
    void selectRow() { view->table()->selectId(Tab::rowId(model)); }

    // Shows the page, so rows have places on screen.
    void showView()
    {
        view->resize(1200, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    QTableView *tableView() const { return view->table()->view(); }
    // The row of `id` as the table shows it: sorted and filtered; -1 when hidden.
    int shownRowOf(const QString &id) const
    {
        const int row = view->rows()->rowOf(id);
        return row < 0 ? -1 : view->table()->proxy()->mapFromSource(view->rows()->index(row, 0)).row();
    }
    QPoint placeOf(const QString &id) const
    {
        return tableView()->visualRect(tableView()->model()->index(shownRowOf(id), 0)).center();
    }
    void clickRow(const QString &id)
    {
        QTest::mouseClick(tableView()->viewport(), Qt::LeftButton, {}, placeOf(id));
    }
    // Sorts by the first column so that the tab's row shows elsewhere than the list has it.
    void sortAwayFromListOrder()
    {
        const QString id = Tab::rowId(model);
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            tableView()->sortByColumn(0, order);
            if (shownRowOf(id) != view->rows()->rowOf(id))
                return;
        }
        FAIL() << "no sort moves the row";
    }
    static QStringList itemNames(const ConfirmationSheet *sheet)
    {
        QStringList names;
        for (int i = 0; i < sheet->itemList()->topLevelItemCount(); ++i)
            names.append(sheet->itemList()->topLevelItem(i)->text(0));
        return names;
    }

    std::unique_ptr<typename Tab::View> view;
};

using ListTabs = ::testing::Types<ContainersTab, ImagesTab, VolumesTab, NetworksTab, SnapshotsTab>;
TYPED_TEST_SUITE(ListTabTest, ListTabs);

TYPED_TEST(ListTabTest, ButtonsAndMenuEntriesFollowTheSelection)
{
    EXPECT_EQ(this->enabledButtons(), TypeParam::idle());
    EXPECT_EQ(this->menuEntries(false), TypeParam::menu());
    EXPECT_EQ(this->menuEntries(true), QStringList());

    this->selectRow();
    EXPECT_EQ(this->enabledButtons(), TypeParam::selected());
    // Each entry is enabled exactly when its button is.
    for (const QString &name : TypeParam::menu())
        EXPECT_EQ(this->entry(name)->isEnabled(), this->button(name)->isEnabled()) << name.toStdString();

    this->view->table()->selectId(QString());
    EXPECT_EQ(this->enabledButtons(), TypeParam::idle());
    EXPECT_EQ(this->menuEntries(true), QStringList());
}

// The row clicked in a sorted list is the one that goes. Where data cannot come back, the
// confirmation names it, Cancel (the default) deletes nothing, and only the confirm button goes on.
TYPED_TEST(ListTabTest, DeleteActsOnTheClickedRowOfTheSortedListAndTheSelectionGoesWithIt)
{
    const QString id = TypeParam::rowId(this->model);
    ASSERT_NO_FATAL_FAILURE(this->showView());
    ASSERT_NO_FATAL_FAILURE(this->sortAwayFromListOrder());
    this->clickRow(id);
    ASSERT_TRUE(this->view->selected().has_value());
    EXPECT_EQ(this->view->selected()->id, id);

    const qsizetype logBefore = this->model.console().logEntries().size();
    this->entry(u"delete"_s)->trigger();
    if (TypeParam::asksBeforeDelete()) {
        QPointer<ConfirmationSheet> sheet = this->view->confirmationSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isModal());
        EXPECT_TRUE(sheet->cancelButton()->isDefault());
        EXPECT_FALSE(sheet->confirmButton()->isDefault());
        EXPECT_EQ(this->itemNames(sheet), QStringList{TypeParam::rowName()});
        sheet->cancelButton()->click();
        QCoreApplication::processEvents();
        EXPECT_NE(this->view->rows()->rowOf(id), -1);
        EXPECT_EQ(this->model.console().logEntries().size(), logBefore);

        this->entry(u"delete"_s)->trigger();
        ASSERT_NE(this->view->confirmationSheet(), nullptr);
        this->view->confirmationSheet()->confirmButton()->click();
    } else {
        EXPECT_EQ(this->view->confirmationSheet(), nullptr);
    }
    // Busy (or, done at once, without a selection): the button and its entry wait.
    EXPECT_FALSE(this->button(u"delete"_s)->isEnabled());
    EXPECT_FALSE(this->entry(u"delete"_s)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return this->view->rows()->rowOf(id) == -1; }, 10000));
    ASSERT_TRUE(test::waitUntilQuiet([&] { return this->model.toolActivity().activeRuns() == 0; }));
    EXPECT_FALSE(this->view->selected().has_value());
    EXPECT_EQ(this->enabledButtons(), TypeParam::idle());
    EXPECT_EQ(this->menuEntries(true), QStringList());
}

// Buttons and the Delete key never act on a row the user cannot see.
TYPED_TEST(ListTabTest, AFilterThatHidesTheSelectedRowClearsTheSelection)
{
    const QString id = TypeParam::rowId(this->model);
    QLineEdit *filter = this->view->table()->filterField();
    this->selectRow();
    filter->setText(TypeParam::rowName()); // the row still shows
    ASSERT_TRUE(this->view->selected().has_value());
    EXPECT_EQ(this->view->selected()->id, id);

    filter->setText(u"no row holds this"_s);
    EXPECT_EQ(this->shownRowOf(id), -1);
    EXPECT_FALSE(this->view->selected().has_value());
    EXPECT_EQ(this->enabledButtons(), TypeParam::idle());
    EXPECT_EQ(this->menuEntries(true), QStringList());

    // Shown again, it is not chosen again by itself.
    filter->clear();
    EXPECT_NE(this->shownRowOf(id), -1);
    EXPECT_FALSE(this->view->selected().has_value());
    EXPECT_EQ(this->enabledButtons(), TypeParam::idle());
}

TYPED_TEST(ListTabTest, TheContextMenuOpensOnlyOverASelection)
{
    QTableView *table = this->view->table()->view();
    QMenu *menu = this->view->contextMenu();
    bool shown = false;
    // The menu runs its own event loop; a timer looks at it and closes it.
    const auto rightClick = [&] {
        shown = false;
        QTimer::singleShot(0, menu, [&] {
            shown = QApplication::activePopupWidget() == menu;
            menu->close();
        });
        Q_EMIT table->customContextMenuRequested(QPoint(10, 10));
        QCoreApplication::processEvents(); // the timer, when no menu ran it
    };
    rightClick();
    EXPECT_FALSE(shown);
    this->selectRow();
    rightClick();
    EXPECT_TRUE(shown);
}

// Ctrl+A selects every row where the tab acts on several; then only those actions stay
// enabled, as buttons and menu entries alike.
TYPED_TEST(ListTabTest, WithEveryRowSelectedOnlyActionsForSeveralRowsStayEnabled)
{
    ASSERT_NO_FATAL_FAILURE(this->showView());
    this->tableView()->setFocus();
    QTest::keyClick(this->tableView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(this->enabledButtons(), TypeParam::several());
    QStringList bulk = TypeParam::several();
    for (const QString &name : TypeParam::idle())
        bulk.removeAll(name);
    EXPECT_EQ(this->menuEntries(true), bulk);
    EXPECT_FALSE(this->view->selected().has_value());
}

// The four tabs whose rows can go several at a time.
template <typename Tab> class BulkTest : public ListTabTest<Tab> {
};
using BulkTabs = ::testing::Types<ContainersTab, ImagesTab, VolumesTab, NetworksTab>;
TYPED_TEST_SUITE(BulkTest, BulkTabs);

// Two rows chosen with Ctrl-click go in one tool run and one log entry, after one question
// naming both where deleting either alone would ask.
TYPED_TEST(BulkTest, TwoSelectedRowsGoInOneRunAfterOneQuestion)
{
    ASSERT_NO_FATAL_FAILURE(TypeParam::prepareSecond(this->model, *this->runner));
    TypeParam::reload(this->model);
    const QString first = TypeParam::rowId(this->model);
    const QString second = TypeParam::secondId(this->model);
    ASSERT_NE(this->view->rows()->rowOf(second), -1);
    ASSERT_NO_FATAL_FAILURE(this->showView());
    this->clickRow(first);
    QTest::mouseClick(this->tableView()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      this->placeOf(second));
    ASSERT_EQ(this->view->selectedRecords().size(), 2);

    const qsizetype logBefore = this->model.console().logEntries().size();
    this->button(u"delete"_s)->click();
    if (TypeParam::asksBeforeDeletingBoth()) {
        ConfirmationSheet *sheet = this->view->confirmationSheet();
        ASSERT_NE(sheet, nullptr);
        QStringList names = this->itemNames(sheet);
        names.sort();
        QStringList expected{TypeParam::rowName(), TypeParam::secondName()};
        expected.sort();
        EXPECT_EQ(names, expected);
        sheet->confirmButton()->click();
    } else {
        EXPECT_EQ(this->view->confirmationSheet(), nullptr);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return this->view->rows()->rowOf(first) == -1 && this->view->rows()->rowOf(second) == -1; },
        10000));
    ASSERT_TRUE(test::waitUntilQuiet([&] { return this->model.toolActivity().activeRuns() == 0; }));
    const QList<LogEntry> log = this->model.console().logEntries().mid(logBefore);
    ASSERT_EQ(log.size(), 1);
    // The names in the order the table shows them, which follows the tool's list.
    QStringList words = log.first().command.split(u' ');
    QStringList expectedWords = TypeParam::bothDeletedCommand().split(u' ');
    words.sort();
    expectedWords.sort();
    EXPECT_EQ(words, expectedWords) << log.first().command.toStdString();
    EXPECT_EQ(this->model.console().lastError(), QString());
}

// The four tabs whose rows have JSON to inspect.
template <typename Tab> class InspectTest : public ListTabTest<Tab> {
};
using InspectableTabs = ::testing::Types<ContainersTab, ImagesTab, VolumesTab, NetworksTab>;
TYPED_TEST_SUITE(InspectTest, InspectableTabs);

TYPED_TEST(InspectTest, InspectShowsTheRowsJsonWithSortedKeysAndGoesWhenClosed)
{
    this->selectRow();
    this->button(u"inspect"_s)->click();
    QPointer<InspectView> sheet = this->view->inspectSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), TypeParam::inspectTitle());
    EXPECT_TRUE(sheet->isModal());
    const QString json = sheet->json();
    EXPECT_TRUE(json.contains(u'"' + TypeParam::rowName() + u'"')) << json.toStdString();
    QStringList keys;
    const QRegularExpression topLevelKey(u"^    \"([^\"]+)\":"_s, QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : topLevelKey.globalMatch(json))
        keys.append(match.captured(1));
    ASSERT_GT(keys.size(), 1) << json.toStdString();
    QStringList sorted = keys;
    sorted.sort();
    EXPECT_EQ(keys, sorted);

    // Closed, it deletes itself; Return on the row opens a new one.
    sheet->findChild<QPushButton *>()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sheet, nullptr);
    Q_EMIT this->view->table()->rowActivated(this->view->rows()->rowOf(TypeParam::rowId(this->model)));
    ASSERT_NE(this->view->inspectSheet(), nullptr);
    EXPECT_EQ(this->view->inspectSheet()->windowTitle(), TypeParam::inspectTitle());
}

// A row opens on a double click or Return, even where the desktop opens items on a single
// click (Qt's `activated` follows that setting).
class SingleClickActivation : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        if (hint == SH_ItemView_ActivateItemOnSingleClick)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

TYPED_TEST(InspectTest, ARowOpensOnADoubleClickOrReturnAndNeverOnASingleClick)
{
    const QString id = TypeParam::rowId(this->model);
    ASSERT_NO_FATAL_FAILURE(this->showView());
    QTableView *table = this->tableView();
    SingleClickActivation style;
    table->setStyle(&style);
    QSignalSpy activated(table, &QAbstractItemView::activated);
    const auto closeSheet = [&] {
        QPointer<InspectView> sheet = this->view->inspectSheet();
        sheet->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(sheet, nullptr);
    };

    this->clickRow(id);
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.size(), 1); // the style is in force
    EXPECT_EQ(this->view->selected()->id, id);
    EXPECT_EQ(this->view->inspectSheet(), nullptr);

    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, this->placeOf(id));
    ASSERT_NE(this->view->inspectSheet(), nullptr);
    EXPECT_EQ(this->view->inspectSheet()->windowTitle(), TypeParam::inspectTitle());
    ASSERT_NO_FATAL_FAILURE(closeSheet());

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(table, key);
        ASSERT_NE(this->view->inspectSheet(), nullptr) << key;
        EXPECT_EQ(this->view->inspectSheet()->windowTitle(), TypeParam::inspectTitle());
        ASSERT_NO_FATAL_FAILURE(closeSheet());
    }
    table->setStyle(nullptr);
}

TYPED_TEST(InspectTest, TheInspectSheetFollowsItsRowAndSaysWhenItHasGone)
{
    const QString id = TypeParam::rowId(this->model);
    this->selectRow();
    this->button(u"inspect"_s)->click();
    QPointer<InspectView> sheet = this->view->inspectSheet();
    ASSERT_NE(sheet, nullptr);
    auto *gone = sheet->findChild<QLabel *>(u"goneNote"_s);
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->isHidden());

    ASSERT_EQ(await(this->runner->run(TypeParam::removedElsewhere())).exitCode, 0);
    TypeParam::reload(this->model);
    ASSERT_EQ(this->view->rows()->rowOf(id), -1);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(gone->isHidden());
    EXPECT_TRUE(gone->text().endsWith(u" no longer exists."_s)) << gone->text().toStdString();
    // What it showed stays readable.
    EXPECT_TRUE(sheet->json().contains(u'"' + TypeParam::rowName() + u'"'));
    sheet->reject();
}

// The two tabs with a name field for a new entry.
template <typename Tab> class CreateTest : public ListTabTest<Tab> {
};
using CreatingTabs = ::testing::Types<VolumesTab, NetworksTab>;
TYPED_TEST_SUITE(CreateTest, CreatingTabs);

TYPED_TEST(CreateTest, ReturnCreatesTheTrimmedNameAndTheFieldClearsOnlyOnSuccess)
{
    QPushButton *create = this->button(u"create"_s);
    QLineEdit *field = this->view->nameField();
    const qsizetype logBefore = this->model.console().logEntries().size();
    field->setText(u"  \t "_s);
    create->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(create->isEnabled()); // nothing was started
    EXPECT_EQ(this->model.console().logEntries().size(), logBefore);

    field->setText(u"  data \n"_s);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(create->isEnabled()); // until the creation has finished
    ASSERT_TRUE(QTest::qWaitFor([&] { return TypeParam::names(this->model).contains(u"data"_s); }, 10000));
    EXPECT_EQ(this->model.console().logEntries().at(logBefore).command, TypeParam::createdCommand());
    EXPECT_TRUE(QTest::qWaitFor([&] { return create->isEnabled(); }, 10000));
    EXPECT_EQ(field->text(), QString());

    // A name that is taken fails: the field keeps it for another try.
    field->setText(u"data"_s);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(create->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return create->isEnabled(); }, 10000));
    EXPECT_FALSE(this->model.console().lastError().isEmpty());
    EXPECT_EQ(field->text(), u"data"_s);
}

TYPED_TEST(ListTabTest, EscapeInTheFilterFieldClearsIt)
{
    QLineEdit *filter = this->view->table()->filterField();
    const int rows = this->view->table()->view()->model()->rowCount();
    QTest::keyClicks(filter, u"no row has this"_s);
    ASSERT_EQ(this->view->table()->view()->model()->rowCount(), 0);
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_EQ(filter->text(), QString());
    EXPECT_EQ(this->view->table()->view()->model()->rowCount(), rows);
}

} // namespace
