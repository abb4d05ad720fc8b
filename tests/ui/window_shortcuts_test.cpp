// The main window's keys, against the stand-in tool holding the demo state: Ctrl+R, Delete,
// Escape and Return on sheets, and Tab through every button.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/TestSupport.h"
#include "support/WidgetTestSupport.h"
#include "ui/widgets/ConfirmationSheet.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

constexpr int ContainersTab = 0;
constexpr int ImagesTab = 1;
constexpr int VolumesTab = 2;

class WindowShortcutsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString();
        window = std::make_unique<MainWindow>(ViewModelServices{runner, clock, Endpoints{}, nullptr});
        QSignalSpy loaded(window->content(), &ContentView::firstLoadFinished);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(loaded.wait(30000));
    }
    void TearDown() override
    {
        // Operations the keys started finish before the window goes.
        if (window) {
            EXPECT_TRUE(
                test::waitUntilQuiet([&] { return window->model()->toolActivity().activeRuns() == 0; }));
        }
        window.reset();
    }

    QTabWidget *tabs() const { return window->content()->tabs(); }
    QWidget *page(int index) const { return window->content()->page(index); }
    QAbstractButton *button(int tab, const QString &name) const
    {
        return page(tab)->findChild<QAbstractButton *>(name);
    }
    // Opens a tab and selects its first row.
    void selectFirstRow(int tab)
    {
        tabs()->setCurrentIndex(tab);
        auto *table = page(tab)->findChild<ResourceTable *>();
        ASSERT_NE(table, nullptr);
        ASSERT_GT(table->view()->model()->rowCount(), 0);
        table->view()->setFocus();
        table->view()->selectRow(0);
    }
    // The key goes where the user's would: to the widget with the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *active = QApplication::activeWindow() ? QApplication::activeWindow() : window.get();
        QWidget *target = active->focusWidget() ? active->focusWidget() : active;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // A sheet that has come up, made the active window as the desktop would.
    static bool sheetActive(QDialog *sheet)
    {
        sheet->activateWindow();
        return QTest::qWaitFor([sheet] { return QApplication::activeWindow() == sheet; }, 10000);
    }
    static QDialog *openSheet()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // The widgets the focus visits while Tab is pressed, starting from `start`.
    static QSet<QWidget *> tabThrough(QWidget *start)
    {
        start->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> visited;
        for (int i = 0; i < 400; ++i) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                break;
            visited.insert(focus);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return visited;
    }
    // Buttons a user can see and press in `root` (the parts of a tab bar or text field aside:
    // scroll arrows, a field's icon).
    static QList<QAbstractButton *> pressableButtons(QWidget *root)
    {
        QList<QAbstractButton *> buttons;
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->isEnabled() && !qobject_cast<QTabBar *>(b->parentWidget()) &&
                !qobject_cast<QLineEdit *>(b->parentWidget()))
                buttons.append(b);
        return buttons;
    }

    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::unique_ptr<MainWindow> window;
};

TEST_F(WindowShortcutsTest, CtrlRPressesTheRefreshButtonOfTheCurrentTabOnly)
{
    QList<int> tabsWithRefresh;
    for (int i = 0; i < tabs()->count(); ++i)
        if (button(i, u"refresh"_s))
            tabsWithRefresh.append(i);
    ASSERT_TRUE(tabsWithRefresh.contains(ContainersTab));
    ASSERT_TRUE(tabsWithRefresh.contains(ImagesTab));

    for (const int current : tabsWithRefresh) {
        tabs()->setCurrentIndex(current);
        tabs()->currentWidget()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return button(current, u"refresh"_s)->isEnabled(); }, 30000));
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (const int tab : tabsWithRefresh)
            spies.append(std::make_shared<QSignalSpy>(button(tab, u"refresh"_s), &QAbstractButton::clicked));
        press(Qt::Key_R, Qt::ControlModifier);
        for (qsizetype i = 0; i < tabsWithRefresh.size(); ++i)
            EXPECT_EQ(spies[i]->size(), tabsWithRefresh[i] == current ? 1 : 0)
                << "tab " << tabsWithRefresh[i] << " with tab " << current << " current";
    }
}

TEST_F(WindowShortcutsTest, CtrlQAsksToQuitAndCtrlWClosesTheWindow)
{
    tabs()->currentWidget()->setFocus();
    QSignalSpy quit(window.get(), &MainWindow::quitRequested);
    QSignalSpy closed(window.get(), &MainWindow::closed);
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.size(), 1);
    EXPECT_TRUE(window->isVisible()); // what quitting means is the application's
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(quit.size(), 1);
}

TEST_F(WindowShortcutsTest, DeletePressesTheDeleteButtonOnlyWhenItIsEnabled)
{
    for (const int tab : {ContainersTab, ImagesTab}) {
        SCOPED_TRACE(tab);
        tabs()->setCurrentIndex(tab);
        QAbstractButton *remove = button(tab, u"delete"_s);
        ASSERT_NE(remove, nullptr);
        QSignalSpy pressed(remove, &QAbstractButton::clicked);

        // Nothing selected: the button is disabled and the key does nothing.
        page(tab)->findChild<ResourceTable *>()->view()->setFocus();
        page(tab)->findChild<ResourceTable *>()->view()->clearSelection();
        ASSERT_FALSE(remove->isEnabled());
        press(Qt::Key_Delete);
        EXPECT_EQ(pressed.size(), 0);

        // A text field with the focus keeps its Delete key.
        selectFirstRow(tab);
        ASSERT_TRUE(remove->isEnabled());
        auto *filter = page(tab)->findChild<QLineEdit *>(u"filterField"_s);
        ASSERT_NE(filter, nullptr);
        filter->setFocus();
        filter->setText(u"ab"_s);
        filter->setCursorPosition(0);
        press(Qt::Key_Delete);
        EXPECT_EQ(filter->text(), u"b"_s);
        EXPECT_EQ(pressed.size(), 0);
        filter->clear();

        // With the row selected and the list focused the key presses the button (a running
        // container's deletion then asks first: left unanswered here).
        selectFirstRow(tab);
        ASSERT_TRUE(remove->isEnabled());
        press(Qt::Key_Delete);
        EXPECT_EQ(pressed.size(), 1);
        if (QDialog *sheet = openSheet())
            sheet->reject();
    }
}

// Return presses a sheet's main button, except where that would stop and delete a container:
// the edit sheet's Apply has to be pressed (and Duplicate, alike).
TEST_F(WindowShortcutsTest, EscapeClosesASheetAndReturnPressesItsMainButton)
{
    struct Case {
        int tab;
        QString opener;
        QString mainButton;
        bool returnPresses;
    };
    const QList<Case> cases = {{ImagesTab, u"run"_s, u"run"_s, true},
                               {ContainersTab, u"editContainer"_s, u"apply"_s, false},
                               {ContainersTab, u"duplicate"_s, u"apply"_s, false},
                               {ContainersTab, u"inspect"_s, QString(), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opener.toStdString());
        selectFirstRow(c.tab);
        ASSERT_TRUE(button(c.tab, c.opener)->isEnabled());
        button(c.tab, c.opener)->click();
        QDialog *sheet = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = openSheet()) != nullptr; }, 10000));
        ASSERT_TRUE(sheetActive(sheet));
        press(Qt::Key_Escape);
        EXPECT_FALSE(sheet->isVisible());

        button(c.tab, c.opener)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = openSheet()) != nullptr; }, 10000));
        ASSERT_TRUE(sheetActive(sheet));
        QAbstractButton *main =
            c.mainButton.isEmpty() ? nullptr : sheet->findChild<QAbstractButton *>(c.mainButton);
        std::optional<QSignalSpy> pressed;
        if (main)
            pressed.emplace(main, &QAbstractButton::clicked);
        press(Qt::Key_Return);
        if (pressed) {
            EXPECT_EQ(pressed->size(), c.returnPresses ? 1 : 0);
        }
        // The main button (or the only one) closes it; the run sheet once the tool has answered.
        QPointer<QDialog> shown = sheet;
        if (c.returnPresses)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 10000));
        else
            EXPECT_TRUE(shown->isVisible());
        if (shown && shown->isVisible())
            shown->reject();
        QTest::qWait(50);
    }
}

// The Delete key goes through the same confirmation as the button, with Cancel focused and
// the default: Return after Delete deletes nothing.
TEST_F(WindowShortcutsTest, DeleteOnAVolumeAsksFirstAndReturnCancels)
{
    selectFirstRow(VolumesTab);
    QTableView *table = page(VolumesTab)->findChild<ResourceTable *>()->view();
    const int rows = table->model()->rowCount();
    const qsizetype logBefore = window->model()->console().logEntries().size();
    press(Qt::Key_Delete);
    QDialog *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = openSheet()) != nullptr; }, 10000));
    auto *confirmation = qobject_cast<ConfirmationSheet *>(sheet);
    ASSERT_NE(confirmation, nullptr) << sheet->metaObject()->className();
    ASSERT_TRUE(sheetActive(sheet));
    EXPECT_EQ(QApplication::focusWidget(), confirmation->cancelButton());
    press(Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    QTest::qWait(50);
    EXPECT_EQ(table->model()->rowCount(), rows);
    EXPECT_EQ(window->model()->console().logEntries().size(), logBefore);
}

TEST_F(WindowShortcutsTest, TabReachesTheServiceButtonsOnlyAfterTheTabsOwnControls)
{
    for (const int tab : {ContainersTab, ImagesTab}) {
        SCOPED_TRACE(tab);
        selectFirstRow(tab);
        // The focus's way from the start of the window, in order, until it comes round again.
        QList<QWidget *> order;
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        QTest::keyClick(window.get(), Qt::Key_Tab);
        while (QWidget *focus = QApplication::focusWidget()) {
            if (order.contains(focus) || order.size() > 400)
                break;
            order.append(focus);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        const qsizetype stop = order.indexOf(window->findChild<QAbstractButton *>(u"stopService"_s));
        ASSERT_GE(stop, 0);
        for (QAbstractButton *b : pressableButtons(page(tab))) {
            const qsizetype at = order.indexOf(b);
            EXPECT_TRUE(at >= 0 && at < stop) << b->objectName().toStdString() << " at " << at;
        }
    }
}

TEST_F(WindowShortcutsTest, TabReachesEveryButton)
{
    for (const int tab : {ContainersTab, ImagesTab}) {
        SCOPED_TRACE(tab);
        selectFirstRow(tab);
        const QSet<QWidget *> visited = tabThrough(tabs()->tabBar());
        for (QAbstractButton *b : pressableButtons(window.get()))
            EXPECT_TRUE(visited.contains(b))
                << b->metaObject()->className() << " " << b->objectName().toStdString() << " "
                << b->text().toStdString();
    }

    // And on a sheet.
    selectFirstRow(ImagesTab);
    button(ImagesTab, u"run"_s)->click();
    QDialog *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = openSheet()) != nullptr; }, 10000));
    ASSERT_TRUE(sheetActive(sheet));
    const QSet<QWidget *> visited = tabThrough(sheet->findChild<QLineEdit *>(u"name"_s));
    for (QAbstractButton *b : pressableButtons(sheet))
        EXPECT_TRUE(visited.contains(b)) << b->metaObject()->className() << " "
                                         << b->objectName().toStdString() << " " << b->text().toStdString();
    sheet->reject();
}

} // namespace
