// The Containers tab's "Start when Moorline starts" check boxes, clicked as a user does, over
// the stand-in tool holding the demo state.
#include "models/ResourceTableModels.h"
#include "support/ModelFixture.h"
#include "ui/containers/ContainersView.h"
#include "ui/widgets/ResourceTable.h"

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// Shows the Containers tab in a window, clicks its auto-start check boxes with mouse events, and
// compares the names kept in the settings with the state the table shows. A container is looked up
// by name or id in the source rows, and that index is mapped through the proxy to the cell on
// screen, which gives both the check state and the place to click. The window has to be exposed
// first, because the click position comes from the table's layout.
class ContainerAutoStart : public test::ModelOverDemoState {
  protected:
    void SetUp() override
    {
        ModelOverDemoState::SetUp();
        view.resize(1400, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QModelIndex cell(const QString &name)
    {
        // Looked up anew at each call, because a sort or a reload can move the row.
        const int row = view.rows()->rowOf(name);
        return view.table()->proxy()->mapFromSource(
            view.rows()->index(row, ContainersTableModel::AutoStartColumn));
    }
    Qt::CheckState shown(const QString &name)
    {
        return cell(name).data(Qt::CheckStateRole).value<Qt::CheckState>();
    }
    // Clicks the check box of the container's cell where the style draws it.
    void clickCheckBox(const QString &name)
    {
        QTableView *table = view.table()->view();
        const QRect rect = table->visualRect(cell(name));
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.rect = rect;
        // The style makes room for a check box only when the option says there is one, so the
        // feature is set by hand.
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the table.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
    }

    ContainersView view{&model};
};

} // namespace

TEST_F(ContainerAutoStart, TheCheckBoxShowsAndChangesTheWish)
{
    ContainersArea &containers = model.containerArea();
    containers.addAutoStart(u"db"_s);
    EXPECT_EQ(shown(u"db"_s), Qt::Checked);
    EXPECT_EQ(shown(u"web"_s), Qt::Unchecked);
    EXPECT_EQ(view.rows()->headerData(ContainersTableModel::AutoStartColumn, Qt::Horizontal, Qt::ToolTipRole),
              u"Start when Moorline starts"_s);

    clickCheckBox(u"web"_s);
    EXPECT_EQ(model.settings().autoStartContainers(), (QSet<QString>{u"db"_s, u"web"_s}));
    EXPECT_EQ(shown(u"web"_s), Qt::Checked);
    clickCheckBox(u"db"_s);
    EXPECT_EQ(model.settings().autoStartContainers(), QSet<QString>{u"web"_s});
    EXPECT_EQ(shown(u"db"_s), Qt::Unchecked);

    // A container without a name is kept by its id; sorting by the column puts the wished ones together.
    QString nameless;
    for (const ContainerListItem &container : containers.containers()) {
        if (container.image.contains(u"alpine"))
            nameless = container.id;
    }
    ASSERT_FALSE(nameless.isEmpty());
    clickCheckBox(nameless);
    EXPECT_EQ(model.settings().autoStartContainers(), (QSet<QString>{u"web"_s, nameless}));
    QTableView *table = view.table()->view();
    table->sortByColumn(ContainersTableModel::AutoStartColumn, Qt::DescendingOrder);
    QSet<QString> firstTwo;
    // Read through the table's own model, so the rows come in displayed order. A set is compared
    // because the order of the two ticked rows is left open.
    for (int row = 0; row < 2; ++row)
        firstTwo.insert(table->model()->index(row, 0).data(ContainersTableModel::IdRole).toString());
    EXPECT_EQ(firstTwo, (QSet<QString>{u"web"_s, nameless}));
}
