// The console panel at the foot of the tabs over a fake tool: that it opens by itself only for a
// failure, what its header says, and the handle that shares the height with the list.
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/WidgetTestSupport.h"
#include "ui/volumes/VolumesView.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/ConsoleSplitter.h"
#include "ui/widgets/Widgets.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitterHandle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

// The texts a widget tree shows, in order, skipping hidden widgets.
QStringList visibleLabels(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

QString manyLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(u"line %1"_s.arg(i));
    return lines.join(u'\n');
}

class ConsolePanelTest : public test::ModelOverFakeTool {
  protected:
    void SetUp() override { panel.show(); }

    ConsolePanel panel{&console};
};

TEST_F(ConsolePanelTest, OnlyANewFailureOpensItAndTheCollapsedHeaderSaysHowTheLastCommandEnded)
{
    const QString serviceDown = u"The container system is not running or not reachable."_s;
    const struct {
        ConsoleEntry entry;
        bool collapseFirst; // the user collapsed the panel before this command
        bool expanded;
        QString summary; // what the header says while collapsed
    } cases[] = {
        {{u""_s, u""_s, u""_s, u""_s}, false, false, u""_s},
        {{u"container volume delete data"_s, u"Deleted volume data"_s, {}, u""_s},
         false,
         false,
         u"container volume delete data — Deleted volume data"_s},
        {{u"container list --all --format json"_s, u"[\n  {}\n]"_s, {}, u""_s},
         false,
         false,
         u"container list --all --format json — Done"_s},
        {{u"container start web"_s, u"\n"_s, {}, u""_s}, false, false, u"container start web — Done"_s},
        {{u"container stop web"_s, u""_s, {}, u"Stopping failed\nError: boom"_s}, false, true, {}},
        // Open, it stays open for the results that follow.
        {{u"container volume delete cache"_s, u"Deleted volume cache"_s, {}, u""_s}, false, true, {}},
        // Another failure opens it again; the header then names the error.
        {{u"container image list --format json"_s, u""_s, {}, serviceDown}, true, true, {}},
        {{u"container image list --format json"_s, u"[]"_s, {}, u""_s},
         true,
         false,
         u"container image list --format json — Done"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry.command->toStdString());
        if (c.collapseFirst && panel.isExpanded())
            panel.toggleButton()->click();
        console.show(c.entry);
        EXPECT_EQ(panel.isExpanded(), c.expanded);
        // Collapsed, the header names the command and its result; open, the command shows in full below it.
        EXPECT_EQ(panel.summaryLabel()->text(), c.expanded ? QString() : c.summary);
        EXPECT_EQ(panel.findChild<QLabel *>(u"consoleCommand"_s)->isVisibleTo(&panel), c.expanded);
    }
    // Collapsed over a failure, the header names the error's first line.
    console.record({u"container stop db"_s, u""_s, {}, u"Stopping failed\nError: boom"_s});
    panel.toggleButton()->click();
    EXPECT_EQ(panel.summaryLabel()->text(), u"container stop db — Stopping failed"_s);
    // More output of the same failure leaves the user's choice alone.
    console.show({.output = u"partial"_s});
    EXPECT_FALSE(panel.isExpanded());
    // The same command failing again after a success opens it again.
    console.record({u"container start db"_s, u""_s, {}, u""_s});
    console.record({u"container stop db"_s, u""_s, {}, u"Stopping failed\nError: boom"_s});
    EXPECT_TRUE(panel.isExpanded());
}

TEST_F(ConsolePanelTest, ShowsTheErrorAboveTheOutputAndLaysOutAThousandLinesAtMost)
{
    console.record({u"container stop web"_s, u"partial output"_s, u"boom"_s, u"Stopping failed"_s});
    EXPECT_EQ(visibleLabels(&panel),
              (QStringList{u"container stop web"_s, u"Error"_s, u"Stopping failed"_s, u"Output"_s}));
    auto *output = panel.findChild<ScrollingText *>();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->toPlainText(), u"partial output"_s);

    const QString lines = manyLines(1500);
    console.record({u"container logs web"_s, lines, {}, {}});
    EXPECT_EQ(output->document()->blockCount(), 1001);
    EXPECT_TRUE(output->toPlainText().endsWith(u"line 999\n… 500 more lines not shown"_s));
    EXPECT_EQ(output->text(), lines);

    // A hidden panel catches up when it is shown again.
    panel.hide();
    console.record({u"container stop db"_s, u"db"_s, {}, {}});
    EXPECT_EQ(output->text(), lines);
    panel.show();
    EXPECT_EQ(output->text(), u"db"_s);
}

TEST_F(ConsolePanelTest, TheHeaderTogglesAndTheChoiceHoldsForEveryTabAndTheNextLaunch)
{
    console.record({u"container volume delete data"_s, u"Deleted volume data"_s, {}, {}});
    ASSERT_FALSE(panel.isExpanded());
    panel.toggleButton()->click();
    EXPECT_TRUE(panel.isExpanded());
    // The next command leaves it open, and another tab's panel (or the next launch's) opens so too.
    console.record({u"container volume delete cache"_s, u"Deleted volume cache"_s, {}, {}});
    EXPECT_TRUE(panel.isExpanded());
    ConsolePanel other(&console);
    other.show();
    EXPECT_TRUE(other.isExpanded());
    // A click on the line beside the button collapses it; a panel out of sight follows when shown.
    other.hide();
    QTest::mouseClick(panel.summaryLabel(), Qt::LeftButton);
    EXPECT_FALSE(panel.isExpanded());
    other.show();
    EXPECT_FALSE(other.isExpanded());
    // A failure opens every panel, the one out of sight too, and only once.
    other.hide();
    console.record({u"container stop web"_s, {}, u"boom"_s, u"Stopping failed"_s});
    EXPECT_TRUE(panel.isExpanded());
    panel.toggleButton()->click();
    other.show();
    EXPECT_FALSE(other.isExpanded());
}

TEST_F(ConsolePanelTest, ARunIsNamedTheMomentItStartsAndEndsWithAPlainResult)
{
    const struct {
        std::function<QCoro::Task<>()> operation;
        QString running;
        QString result;
    } cases[] = {
        {[this] { return model.volumeArea().createVolume(u"data"_s); },
         u"Running: container volume create data…"_s, u"Created volume data"_s},
        {[this] { return model.imageArea().pullImage(u"alpine:3.20"_s); },
         u"Running: container image pull alpine:3.20…"_s, u"Pulled alpine:3.20"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.running.toStdString());
        console.record({u"container image list --format json"_s, u"[]"_s, {}, {}});
        QCoro::Task<> operation = c.operation();
        // The fake tool answers from the event loop: the run has only started.
        EXPECT_EQ(panel.summaryLabel()->text(), c.running);
        await(std::move(operation));
        // The tool printed nothing: a plain word says what happened, in the collapsed header.
        EXPECT_FALSE(panel.isExpanded());
        EXPECT_EQ(panel.summaryLabel()->text(), c.running.mid(9).chopped(1) + u" — "_s + c.result);
    }
}

// A list tab at the window's size, its table above the console's handle.
class ConsoleSplitTest : public test::ModelOverFakeTool {
  protected:
    void SetUp() override { show(view); }
    static void show(VolumesView &tab)
    {
        tab.resize(1180, 760);
        tab.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    }
    static int total(ConsoleSplitter *splitter) { return splitter->height() - splitter->handleWidth(); }
    static int panelHeight(ConsoleSplitter *splitter) { return splitter->sizes().value(1); }
    // Drags the handle by `dy` pixels, as a mouse would.
    static void drag(ConsoleSplitter *splitter, int dy)
    {
        QSplitterHandle *handle = splitter->handle(1);
        const QPointF from = handle->rect().center();
        const QPointF to = from + QPointF(0, dy);
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        for (QMouseEvent *event : {&press, &move, &release})
            QApplication::sendEvent(handle, event);
    }

    VolumesView view{&model};
};

TEST_F(ConsoleSplitTest, OpenThePanelKeepsTheUsersHeightWhateverItShows)
{
    ConsoleSplitter *splitter = view.consoleSplitter();
    ConsolePanel *panel = splitter->panel();
    // A fresh start: collapsed, no empty box.
    EXPECT_EQ(panelHeight(splitter), panel->headerHeight());
    // A result leaves it collapsed.
    console.record({u"container logs web"_s, manyLines(1500), {}, {}});
    EXPECT_EQ(panelHeight(splitter), panel->headerHeight());

    panel->toggleButton()->click();
    const int share = panelHeight(splitter);
    EXPECT_NEAR(share, Settings::defaultConsoleShare * total(splitter), 2);
    // Short, long, wrapped and failed results: the handle stays where it is.
    const QString longCommand = u"container run --name web "_s + manyLines(30).replace(u'\n', u' ');
    const ConsoleEntry entries[] = {
        {u"container volume delete data"_s, u"Deleted volume data"_s, {}, {}},
        {u"container volume list --format json"_s, manyLines(1500), {}, {}},
        {longCommand, manyLines(40), u"boom"_s, manyLines(25)},
        {u"container start web"_s, u""_s, {}, {}},
    };
    for (const ConsoleEntry &entry : entries) {
        SCOPED_TRACE(entry.command->left(40).toStdString());
        console.record(entry);
        QApplication::processEvents();
        EXPECT_EQ(panelHeight(splitter), share);
        EXPECT_TRUE(panel->isExpanded());
    }
}

TEST_F(ConsoleSplitTest, TheDraggedSplitIsRememberedAndNeverPassesHalf)
{
    ConsoleSplitter *splitter = view.consoleSplitter();
    console.record({u"container logs web"_s, manyLines(1500), {}, {}});
    splitter->panel()->toggleButton()->click();
    ASSERT_TRUE(splitter->panel()->isExpanded());

    drag(splitter, -total(splitter)); // as far up as the mouse goes
    EXPECT_LE(panelHeight(splitter), total(splitter) / 2 + 1);
    EXPECT_GE(splitter->widget(0)->height(), total(splitter) / 2);
    EXPECT_DOUBLE_EQ(Settings().consoleShare(), Settings::maximumConsoleShare);

    drag(splitter, panelHeight(splitter) - int(0.2 * total(splitter)));
    EXPECT_NEAR(Settings().consoleShare(), 0.2, 0.01);

    // Another tab (or the next launch) opens its panel to the same share.
    VolumesView other(&model);
    show(other);
    EXPECT_NEAR(panelHeight(other.consoleSplitter()), 0.2 * total(other.consoleSplitter()), 3);
}

} // namespace
