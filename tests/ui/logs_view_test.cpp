// The Logs tab: the command log and the selected entry's output and error.
#include "support/ModelFixture.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/Widgets.h"
#include "ui/window/LogsView.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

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
    EXPECT_EQ(view.table()->view()->model()->index(0, 1).data().toString(), u"container list --all"_s);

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
