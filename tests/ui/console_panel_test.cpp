// The console panel at the foot of the tabs over a fake tool: when it opens by itself, what
// its header says while a run is under way, and the handle that shares the height with the list.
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

TEST_F(ConsolePanelTest, OpensForResultsAndFailuresButNotForListReloadsOrNothingToShow)
{
    const QString serviceDown = u"The container system is not running or not reachable."_s;
    const struct {
        ConsoleEntry entry;
        bool expanded;
    } cases[] = {
        {{u""_s, u""_s, u""_s, u""_s}, false},
        {{u"container list --all --format json"_s, manyLines(40), {}, u""_s}, false},
        {{u"container image list --format json"_s, u"[]"_s, {}, u""_s}, false},
        {{u"container image list --format json"_s, u""_s, {}, serviceDown}, true},
        {{u"container volume delete data"_s, u"Deleted volume data"_s, {}, u""_s}, true},
        {{u"container start web"_s, u"\n"_s, {}, u""_s}, false}, // the header says it all
        {{u"container stop web"_s, u""_s, {}, u"Error: boom"_s}, true},
        // A list of something else is a result to read.
        {{u"container image inspect nginx"_s, u"[]"_s, {}, u""_s}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry.command->toStdString());
        console.show(c.entry);
        EXPECT_EQ(panel.isExpanded(), c.expanded);
        // Collapsed, the header names the command; open, the command shows in full below it.
        EXPECT_EQ(panel.summaryLabel()->text(), c.expanded ? QString() : *c.entry.command);
        EXPECT_EQ(panel.findChild<QLabel *>(u"consoleCommand"_s)->isVisibleTo(&panel), c.expanded);
    }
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

TEST_F(ConsolePanelTest, TheHeaderTogglesAndTheChoiceHoldsUntilTheNextCommand)
{
    console.record({u"container volume delete data"_s, u"Deleted volume data"_s, {}, {}});
    ASSERT_TRUE(panel.isExpanded());
    panel.toggleButton()->click();
    EXPECT_FALSE(panel.isExpanded());
    // More output of the same command: still the user's choice.
    console.show({.output = u"Deleted volume data\nmore"_s});
    EXPECT_FALSE(panel.isExpanded());
    // A click on the line beside the button opens it too.
    QTest::mouseClick(panel.summaryLabel(), Qt::LeftButton);
    EXPECT_TRUE(panel.isExpanded());
    panel.toggleButton()->click();
    // The next command decides for itself again.
    console.record({u"container volume delete cache"_s, u"Deleted volume cache"_s, {}, {}});
    EXPECT_TRUE(panel.isExpanded());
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
        // The tool printed nothing: a plain word says what happened.
        EXPECT_TRUE(panel.isExpanded());
        EXPECT_EQ(panel.findChild<ScrollingText *>()->text(), c.result);
        EXPECT_EQ(panel.summaryLabel()->text(), QString());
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

TEST_F(ConsoleSplitTest, TheListKeepsAtLeastHalfAndACollapsedPanelOnlyItsHeader)
{
    ConsoleSplitter *splitter = view.consoleSplitter();
    ConsolePanel *panel = splitter->panel();
    // A fresh start: nothing to show, no empty box.
    EXPECT_EQ(panelHeight(splitter), panel->headerHeight());

    console.record({u"container logs web"_s, manyLines(1500), {}, {}});
    ASSERT_TRUE(panel->isExpanded());
    EXPECT_NEAR(panelHeight(splitter), Settings::defaultConsoleShare * total(splitter), 2);
    EXPECT_GE(splitter->widget(0)->height(), total(splitter) / 2);

    // A refresh's JSON is the list above: only the header.
    console.record({u"container volume list --format json"_s, manyLines(1500), {}, {}});
    EXPECT_EQ(panelHeight(splitter), panel->headerHeight());

    // Opened by hand, it takes no more than a short result needs.
    console.record({u"container volume delete data"_s, u"Deleted volume data"_s, {}, {}});
    EXPECT_EQ(panelHeight(splitter), panel->wantedHeight());
    EXPECT_LT(panelHeight(splitter), Settings::defaultConsoleShare * total(splitter));
}

TEST_F(ConsoleSplitTest, TheDraggedSplitIsRememberedAndNeverPassesHalf)
{
    ConsoleSplitter *splitter = view.consoleSplitter();
    console.record({u"container logs web"_s, manyLines(1500), {}, {}});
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
