// The Logs tab: the command log and the selected entry's output and error.
#include "models/ResourceTableModels.h"
#include "support/ModelFixture.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/Widgets.h"
#include "ui/window/LogsView.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

class LogsViewTest : public test::ModelOverFakeTool {
  protected:
    LogsView view{&console};

    QWidget *detail() { return view.findChild<QWidget *>(u"logDetail"_s); }
    ScrollingText *text(const QString &name) { return view.findChild<ScrollingText *>(name); }
    bool shown(QWidget *widget) { return widget->isVisibleTo(&view); }
};

TEST_F(LogsViewTest, DetailFollowsTheSelectedEntry)
{
    EXPECT_EQ(view.table()->view()->model()->rowCount(), 0);
    EXPECT_FALSE(shown(detail()));

    console.log({u"container list --all"_s, {}, {}});
    console.log({u"container stop web"_s, u"web"_s, u"Error: one\ntwo\nthree"_s});
    ASSERT_EQ(view.table()->view()->model()->rowCount(), 2);
    EXPECT_EQ(view.table()->view()->model()->index(0, LogEntriesTableModel::CommandColumn).data().toString(),
              u"container list --all"_s);

    // Empty output shows "-" and no error block.
    view.table()->view()->selectRow(0);
    EXPECT_TRUE(shown(detail()));
    EXPECT_EQ(text(u"logOutput"_s)->toPlainText(), u"-"_s);
    EXPECT_FALSE(shown(text(u"logError"_s)));

    // Several error lines all show, in a scrolling area of at most 200 pixels.
    view.table()->view()->selectRow(1);
    EXPECT_EQ(text(u"logOutput"_s)->toPlainText(), u"web"_s);
    EXPECT_TRUE(shown(text(u"logError"_s)));
    EXPECT_EQ(text(u"logError"_s)->toPlainText(), u"Error: one\ntwo\nthree"_s);
    EXPECT_LE(text(u"logError"_s)->maximumHeight(), 200);

    // Clearing the log takes the detail away.
    view.findChild<QPushButton *>(u"clearLogs"_s)->click();
    EXPECT_TRUE(console.logEntries().isEmpty());
    EXPECT_FALSE(shown(detail()));
}

TEST_F(LogsViewTest, DetailGoesWhenTheCapDropsTheSelectedEntry)
{
    console.log({u"container first"_s, u"out"_s, {}});
    view.table()->view()->selectRow(0);
    ASSERT_TRUE(shown(detail()));
    for (int i = 0; i < 1000; ++i)
        console.log({u"container run %1"_s.arg(i), {}, {}});
    EXPECT_EQ(view.table()->view()->model()->rowCount(), 1000);
    EXPECT_FALSE(shown(detail()));
}

} // namespace

// The log of real runs of the stand-in tool.
class LogsViewOverTool : public test::ModelOverDemoState {
  protected:
    LogsView view{&model.console(), platform.get()};

    QString cell(int row, int column)
    {
        return view.table()->view()->model()->index(row, column).data().toString();
    }
    QLabel *errorHeading() { return view.findChild<QLabel *>(u"logErrorHeading"_s); }
    ScrollingText *errorText() { return view.findChild<ScrollingText *>(u"logError"_s); }
};

TEST_F(LogsViewOverTool, StatusTellsHowEachRunEndedAndOnlyAFailureShowsAnError)
{
    // A pull prints its progress on standard error and succeeds; an inspect of no container fails.
    await(model.imageArea().pullImage(u"alpine:3.20"_s));
    await(model.console().runCommand({u"inspect"_s, u"ghost"_s}));
    const QList<LogEntry> log = model.console().logEntries();
    const auto rowOf = [&log](const QString &command) {
        for (int row = 0; row < log.size(); ++row)
            if (log[row].command == command)
                return row;
        return -1;
    };
    const int pull = rowOf(u"container image pull alpine:3.20"_s);
    const int inspect = rowOf(u"container inspect ghost"_s);
    ASSERT_GE(pull, 0);
    ASSERT_GE(inspect, 0);
    EXPECT_EQ(cell(pull, LogEntriesTableModel::StatusColumn), u"OK"_s);
    EXPECT_EQ(cell(inspect, LogEntriesTableModel::StatusColumn), u"Failed (exit 1)"_s);

    // The pull's progress shows, but not as an error.
    view.table()->view()->selectRow(pull);
    ASSERT_TRUE(errorText()->isVisibleTo(&view));
    EXPECT_TRUE(errorText()->toPlainText().contains(u"Fetching image"_s));
    EXPECT_EQ(errorHeading()->text(), u"Messages"_s);
    EXPECT_NE(errorText()->palette().color(QPalette::Text), errorColor());

    view.table()->view()->selectRow(inspect);
    EXPECT_EQ(errorHeading()->text(), u"Error"_s);
    EXPECT_EQ(errorText()->toPlainText(), u"Error: container not found: ghost\n"_s);
    EXPECT_EQ(errorText()->palette().color(QPalette::Text), errorColor());
}

TEST_F(LogsViewOverTool, ARowsMenuCopiesItsCommandAsAShellLine)
{
    const qsizetype before = model.console().logEntries().size();
    await(model.console().runCommand({u"volume"_s, u"create"_s, u"my data"_s}));
    await(model.console().runCommand({u"volume"_s, u"create"_s, u"data2"_s}));
    ASSERT_EQ(model.console().logEntries().size(), before + 2);
    view.table()->view()->selectRow(int(before));
    QAction *copy = view.rowMenu()->findChild<QAction *>(u"copyCommand"_s);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text(), u"Copy Command"_s);
    copy->trigger();
    view.table()->view()->selectRow(int(before) + 1);
    copy->trigger();
    EXPECT_EQ(platform->copied,
              (QStringList{u"container volume create 'my data'"_s, u"container volume create data2"_s}));
}
