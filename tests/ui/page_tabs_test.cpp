// The main window's tabs: a layout change inside a page stays inside the page.
#include "ui/window/PageTabs.h"

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

class PaintCounter : public QWidget {
  public:
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// Delivers the layout requests and repaints that are due.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

} // namespace

TEST(PageTabs, ALabelsNewTextRepaintsOnlyTheLabelWhileSizesStillReachTheWindow)
{
    QWidget window;
    auto *windowLayout = new QVBoxLayout(&window);
    auto *tabs = new PageTabs;
    windowLayout->addWidget(tabs);
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    auto *label = new QLabel(u"short"_s);
    auto *rest = new PaintCounter;
    pageLayout->addWidget(label);
    pageLayout->addWidget(rest, 1);
    tabs->addTab(page, u"Page"_s);
    tabs->addTab(new QWidget, u"Other"_s);
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();

    rest->paints = 0;
    label->setText(u"a much longer text than the one before"_s);
    settle();
    EXPECT_EQ(rest->paints, 0);
    EXPECT_GE(label->height(), label->sizeHint().height()); // the page laid itself out

    // A page that needs more room still makes the window's layout give it.
    rest->setMinimumHeight(700);
    settle();
    EXPECT_GE(window.minimumSizeHint().height(), 700);
    // A wider tab bar and a resize still lay the tabs out.
    tabs->setTabText(0, u"A much longer title for the first page"_s);
    window.resize(800, 900);
    settle();
    EXPECT_GE(tabs->tabBar()->width(), tabs->tabBar()->sizeHint().width());
    EXPECT_GE(page->height(), 700);
}
