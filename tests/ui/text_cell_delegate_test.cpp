// The tables' text delegate draws what Qt's own item delegate draws, pixel for pixel.
#include "models/ResourceTableModels.h"
#include "ui/widgets/ResourceTable.h"

#include <QApplication>
#include <QImage>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// The table's rows as drawn by its own delegate and by Qt's.
std::pair<QImage, QImage> drawnBothWays(ResourceTable &table)
{
    QTableView *view = table.view();
    const QImage ours = view->viewport()->grab().toImage();
    QAbstractItemDelegate *own = view->itemDelegate();
    QStyledItemDelegate qts;
    view->setItemDelegate(&qts);
    const QImage theirs = view->viewport()->grab().toImage();
    view->setItemDelegate(own);
    return {ours, theirs};
}

} // namespace

TEST(TextCellDelegate, DrawsCellsAsQtsDelegateDoes)
{
    VolumesTableModel rows;
    const QString longName = u"a-"_s + QString(u"very-long-name-"_s).repeated(12) + u"end"_s;
    rows.setRows({VolumeListItem{longName, longName, u"local"_s, {}},
                  VolumeListItem{u"b-selected"_s, u"b-selected"_s, u"local"_s, {}},
                  VolumeListItem{u"c-focused"_s, u"c-focused"_s, QString(), {}},
                  VolumeListItem{u"d-ünïcødé — ✓ 日本"_s, u"d"_s, u"local"_s, {}},
                  VolumeListItem{u"e-focused-driver"_s, u"e-focused-driver"_s, u"local"_s, {}}});
    ResourceTable table(&rows);
    table.resize(420, 260);
    table.show();
    QApplication::setActiveWindow(&table);
    QTableView *view = table.view();
    view->setFocus();
    view->selectionModel()->select(view->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->setCurrentIndex(view->model()->index(4, 1), QItemSelectionModel::NoUpdate);

    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"plain, cut, selected, with the focus, beyond Latin", [] {}},
        {"out of date (greyed text)", [&rows] { rows.setOutOfDate(true); }},
        {"the window inactive", [] { QApplication::setActiveWindow(nullptr); }},
        {"elided at the end, a narrow column",
         [view] {
             view->setTextElideMode(Qt::ElideRight);
             view->setColumnWidth(0, 90);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto [ours, theirs] = drawnBothWays(table);
        ASSERT_FALSE(ours.isNull());
        EXPECT_TRUE(ours == theirs);
    }
}
