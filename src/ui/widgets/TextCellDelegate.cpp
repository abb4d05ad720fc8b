#include "ui/widgets/TextCellDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

namespace moorline {

namespace {

QStyle *styleOf(const QStyleOptionViewItem &cell)
{
    return cell.widget ? cell.widget->style() : QApplication::style();
}

bool isPlainText(const QStyleOptionViewItem &cell)
{
    constexpr QStyleOptionViewItem::ViewItemFeatures others = QStyleOptionViewItem::HasDecoration |
                                                              QStyleOptionViewItem::HasCheckIndicator |
                                                              QStyleOptionViewItem::WrapText;
    // The cell with the keyboard's focus is one cell: the style frames it over its text.
    return !(cell.features & others) && !(cell.state & (QStyle::State_Editing | QStyle::State_HasFocus)) &&
           !cell.text.contains(QChar::LineFeed) && !cell.text.contains(QChar::LineSeparator);
}

} // namespace

void TextCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (!isPlainText(cell)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect textRect = paintCellWithoutText(painter, cell);
    if (cell.text.isEmpty())
        return;
    painter->save();
    painter->setPen(textColor(cell));
    paintText(painter, cell, cell.text, textRect);
    painter->restore();
}

QRect TextCellDelegate::paintCellWithoutText(QPainter *painter, QStyleOptionViewItem cell)
{
    QStyle *style = styleOf(cell);
    // The style's own margin between a cell's edge and its text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    if (cell.state & QStyle::State_HasFocus) {
        // The cell with the keyboard's focus: the style's whole item, which frames it.
        cell.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    } else {
        // Any other: only the item's panel (background and selection), without working out
        // where a check box, an icon and the text would go.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, cell.widget);
    }
    return cell.rect.adjusted(margin, 0, -margin, 0);
}

QColor TextCellDelegate::textColor(const QStyleOptionViewItem &cell)
{
    QPalette::ColorGroup group = cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(cell.state & QStyle::State_Active))
        group = QPalette::Inactive;
    return cell.palette.color(group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                         : QPalette::Text);
}

void TextCellDelegate::paintText(QPainter *painter, const QStyleOptionViewItem &cell, const QString &text,
                                 const QRect &rect)
{
    QTextOption textOption(cell.displayAlignment);
    textOption.setWrapMode(QTextOption::NoWrap);
    textOption.setTextDirection(cell.direction);
    QTextLayout layout(text, cell.font, painter->device());
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(rect.width());
    layout.endLayout();
    if (line.naturalTextWidth() > rect.width()) {
        // Cut to fit: rare, and laid out again.
        const QString elided =
            QFontMetrics(cell.font, painter->device()).elidedText(text, cell.textElideMode, rect.width());
        painter->setFont(cell.font);
        painter->drawText(rect, int(QStyle::visualAlignment(cell.direction, cell.displayAlignment)), elided);
        return;
    }
    const QSize size(qCeil(line.naturalTextWidth()), qCeil(line.height()));
    const QRect placed = QStyle::alignedRect(cell.direction, cell.displayAlignment, size, rect);
    // The layout aligns within the line's width itself: draw it from the rectangle's left.
    layout.draw(painter, QPointF(rect.left(), placed.top()));
}

} // namespace moorline
