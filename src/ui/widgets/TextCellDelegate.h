#pragma once

#include <QStyledItemDelegate>

namespace moorline {

// The delegate of the resource tables. A cell of plain text (no icon, no check box, one line,
// not the one with the keyboard's focus) is drawn with a single text layout: the style draws the
// cell's background and selection, then the text goes on top, elided as the view says when it
// does not fit. Qt's own path lays the same text out three times over, which made repainting a
// full table the larger part of a list's refresh. Any other cell is drawn by Qt's delegate.
class TextCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

  protected:
    // Draws the cell of `option` (set up by `initStyleOption`) without its text; gives the
    // rectangle the text belongs in.
    static QRect paintCellWithoutText(QPainter *painter, QStyleOptionViewItem cell);
    // The pen of the cell's text, as the style takes it.
    static QColor textColor(const QStyleOptionViewItem &cell);
    // Draws one line of `text` in `rect` with the cell's font, alignment and elide mode.
    static void paintText(QPainter *painter, const QStyleOptionViewItem &cell, const QString &text,
                          const QRect &rect);
};

} // namespace moorline
