// The main window at 900×600 against the stand-in tool holding the demo state: every tab shows
// its list and reaches every action without clipping; Tab goes through the tab's own controls,
// then the console panel, and every stop draws the focus ring.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/TestSupport.h"
#include "support/WidgetTestSupport.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/FocusRingStyle.h"
#include "ui/widgets/ListSection.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

class WindowLayoutTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { installFocusRingStyle(); }
    static void TearDownTestSuite() { QApplication::setStyle(QStyleFactory::create(u"Fusion"_s)); }
    void SetUp() override
    {
        ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString();
        window = std::make_unique<MainWindow>(ViewModelServices{runner, clock, Endpoints{}, nullptr});
        QSignalSpy loaded(window->content(), &ContentView::firstLoadFinished);
        window->resize(900, 600);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(loaded.wait(30000));
    }
    void TearDown() override
    {
        if (window) {
            EXPECT_TRUE(
                test::waitUntilQuiet([&] { return window->model()->toolActivity().activeRuns() == 0; }));
        }
        window.reset();
    }

    QTabWidget *tabs() const { return window->content()->tabs(); }
    QWidget *page(int index) const { return window->content()->page(index); }
    void showTab(int index)
    {
        tabs()->setCurrentIndex(index);
        QTest::qWait(50);
    }
    void resizeTo(int width, int height)
    {
        window->resize(width, height);
        QTest::qWait(50);
    }
    // Selects the first row of the tab's list, if it has one with rows.
    void selectFirstRow(int tab)
    {
        if (auto *table = page(tab)->findChild<ResourceTable *>();
            table && table->view()->model()->rowCount() > 0)
            table->view()->selectRow(0);
        QTest::qWait(50);
    }
    static bool inConsole(const QWidget *widget)
    {
        for (const QWidget *w = widget; w; w = w->parentWidget())
            if (qobject_cast<const ConsolePanel *>(w))
                return true;
        return false;
    }
    // The buttons of a page the user sees, outside its console panel: name and whether enabled.
    static QMap<QString, bool> visibleButtons(QWidget *page)
    {
        QMap<QString, bool> buttons;
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
            if (b->isVisible() && !b->objectName().isEmpty() && b->objectName() != u"more"_s &&
                !inConsole(b) && !qobject_cast<QTabBar *>(b->parentWidget()))
                buttons.insert(b->objectName(), b->isEnabled());
        return buttons;
    }
    // The entries of the page's visible "More" buttons: name and whether enabled.
    static QMap<QString, QAction *> moreEntries(QWidget *page)
    {
        QMap<QString, QAction *> entries;
        for (QPushButton *more : page->findChildren<QPushButton *>(u"more"_s))
            if (more->isVisible() && more->menu())
                for (QAction *entry : more->menu()->actions())
                    if (entry->isVisible())
                        entries.insert(entry->objectName(), entry);
        return entries;
    }
    // Visible widgets reaching past the window, scrolled content aside.
    QStringList widgetsPastTheWindow() const
    {
        QStringList past;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisible() || w->isWindow() || qobject_cast<QAbstractScrollArea *>(w->parentWidget()) ||
                w->parentWidget()->objectName() == u"qt_scrollarea_viewport"_s)
                continue;
            const QRect place(w->mapTo(window.get(), QPoint(0, 0)), w->size());
            if (!window->rect().contains(place))
                past.append(
                    u"%1 %2"_s.arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()));
        }
        return past;
    }
    // How many pixels of the ring's colour the window shows over `widget` now.
    QImage over(QWidget *widget) const
    {
        return window->grab(QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size())).toImage();
    }
    static int ringPixelsAdded(const QImage &before, const QImage &after, const QColor &ring)
    {
        auto isRing = [&ring](const QColor &c) {
            return std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) +
                       std::abs(c.blue() - ring.blue()) <
                   40;
        };
        int added = 0;
        for (int y = 0; y < std::min(before.height(), after.height()); ++y)
            for (int x = 0; x < std::min(before.width(), after.width()); ++x)
                if (isRing(after.pixelColor(x, y)) && !isRing(before.pixelColor(x, y)))
                    ++added;
        return added;
    }

    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::unique_ptr<MainWindow> window;
};

TEST_F(WindowLayoutTest, At900By600EveryTabShowsItsRowsAndReachesEveryActionUnclipped)
{
    EXPECT_LE(window->minimumSizeHint().width(), 900);
    EXPECT_LE(window->minimumSizeHint().height(), 600);
    ASSERT_EQ(window->size(), QSize(900, 600));

    for (int tab = 0; tab < tabs()->count(); ++tab) {
        SCOPED_TRACE(tabs()->tabText(tab).toStdString());
        // Every action as a wide window shows it, with a row selected where there are rows
        // (the selected container's use then wants its place below the list).
        resizeTo(1600, 1000);
        showTab(tab);
        selectFirstRow(tab);
        const QMap<QString, bool> wide = visibleButtons(page(tab));
        resizeTo(900, 600);

        EXPECT_EQ(widgetsPastTheWindow(), QStringList());
        if (auto *table = page(tab)->findChild<ResourceTable *>()) {
            QTableView *view = table->view();
            EXPECT_GE(view->viewport()->height(),
                      ListSectionCore::rowsAlwaysShown * view->verticalHeader()->defaultSectionSize());
        }
        // Each as a button in view or as an entry of "More", enabled alike.
        const QMap<QString, bool> narrow = visibleButtons(page(tab));
        const QMap<QString, QAction *> entries = moreEntries(page(tab));
        for (auto it = wide.cbegin(); it != wide.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            if (narrow.contains(it.key()))
                EXPECT_EQ(narrow[it.key()], it.value());
            else if (entries.contains(it.key()))
                EXPECT_EQ(entries[it.key()]->isEnabled(), it.value());
            else
                ADD_FAILURE() << "not reachable";
        }
    }
}

// The Edit and Run sheets fit over the window; their content scrolls.
TEST_F(WindowLayoutTest, SheetsOpenNoLargerThanTheWindow)
{
    for (const auto &[tab, opener] : {std::pair{0, u"editContainer"_s}, std::pair{1, u"run"_s}}) {
        SCOPED_TRACE(opener.toStdString());
        showTab(tab);
        selectFirstRow(tab);
        auto *button = page(tab)->findChild<QPushButton *>(opener);
        ASSERT_TRUE(button && button->isEnabled());
        button->click();
        QDialog *sheet = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
                sheet = dialog;
        ASSERT_NE(sheet, nullptr);
        EXPECT_LE(sheet->width(), 900);
        EXPECT_LE(sheet->height(), 600);
        sheet->reject();
        QTest::qWait(20);
    }
}

// The Containers tab's second row is too long for 900 points: what does not fit is in "More",
// whose entries press their buttons and follow their enabled rules.
TEST_F(WindowLayoutTest, MoreEntriesPressTheirButtonsAndFollowTheirRules)
{
    showTab(0);
    QWidget *containers = page(0);
    auto *table = containers->findChild<ResourceTable *>();
    ASSERT_GT(table->view()->model()->rowCount(), 0);
    table->view()->clearSelection();
    QTest::qWait(50);
    const QMap<QString, QAction *> entries = moreEntries(containers);
    ASSERT_TRUE(entries.contains(u"openShell"_s)) << entries.keys().join(u' ').toStdString();
    auto *shell = containers->findChild<QPushButton *>(u"openShell"_s);
    EXPECT_FALSE(shell->isVisible());
    EXPECT_FALSE(entries[u"openShell"_s]->isEnabled());

    table->view()->selectRow(0);
    QTest::qWait(50);
    EXPECT_EQ(entries[u"openShell"_s]->isEnabled(), shell->isEnabled());
    // An entry of "More" presses its button.
    QAction *entry = nullptr;
    for (const QString &name : {u"inspect"_s, u"logs"_s, u"openShell"_s})
        if (!entry && entries.contains(name) && entries[name]->isEnabled())
            entry = entries[name];
    ASSERT_NE(entry, nullptr) << entries.keys().join(u' ').toStdString();
    auto *button = containers->findChild<QPushButton *>(entry->objectName());
    QSignalSpy pressed(button, &QAbstractButton::clicked);
    entry->trigger();
    EXPECT_EQ(pressed.size(), 1);
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top != window.get() && top->isVisible())
            top->close();

    // Wide again, the buttons are back in the row and "More" is gone.
    resizeTo(1600, 1000);
    EXPECT_TRUE(shell->isVisible());
    EXPECT_TRUE(moreEntries(containers).isEmpty());
}

TEST_F(WindowLayoutTest, TabGoesThroughTheTabsControlsThenTheConsoleAndEveryStopShowsTheRing)
{
    // An open console panel, so its texts are stops too.
    window->model()->console().record({u"container logs web"_s, u"one\ntwo\nthree"_s, u"a warning"_s, {}});
    QWidget *stopService = window->findChild<QPushButton *>(u"stopService"_s);
    const QColor ring = window->palette().color(QPalette::Active, QPalette::Highlight);
    for (int tab = 0; tab < tabs()->count(); ++tab) {
        SCOPED_TRACE(tabs()->tabText(tab).toStdString());
        showTab(tab);
        selectFirstRow(tab);
        QTabBar *bar = tabs()->tabBar();
        bar->setFocus(Qt::TabFocusReason);
        // Where the focus goes, from the tab bar round to it again, and what each stop draws.
        QList<QWidget *> order;
        QWidget *focus = bar;
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            if (focus == bar)
                break;
            order.append(focus);
        }
        // The page's own controls, then its console panel, then the rest of the window.
        int phase = 0; // 0: the page's controls, 1: the console, 2: the rest
        for (QWidget *stop : std::as_const(order)) {
            const int at = page(tab)->isAncestorOf(stop) ? (inConsole(stop) ? 1 : 0) : 2;
            EXPECT_GE(at, phase) << stop->metaObject()->className() << " "
                                 << stop->objectName().toStdString();
            phase = std::max(phase, at);
        }
        ASSERT_FALSE(order.isEmpty());
        EXPECT_TRUE(page(tab)->isAncestorOf(order.first()) && !inConsole(order.first()));
        EXPECT_TRUE(order.contains(stopService));

        // Each stop draws the ring once Tab has reached it.
        order.prepend(bar);
        for (qsizetype i = 0; i < order.size(); ++i) {
            QWidget *stop = order[i];
            SCOPED_TRACE(
                u"%1 %2"_s.arg(QString::fromLatin1(stop->metaObject()->className()), stop->objectName())
                    .toStdString());
            QWidget *before = order[i > 0 ? i - 1 : order.size() - 1];
            before->setFocus(Qt::OtherFocusReason);
            const QImage unfocused = over(stop);
            QTest::keyClick(before, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), stop);
            EXPECT_GE(ringPixelsAdded(unfocused, over(stop), ring), 100);
        }
    }
}

} // namespace
