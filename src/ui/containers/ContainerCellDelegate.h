#pragma once

#include "ui/widgets/TextCellDelegate.h"

#include <functional>

namespace moorline {

class ContainersTableModel;
struct ContainerListItem;
struct ContainerPortLink;

// Draws the containers table's state as a coloured badge and its ports as links that open
// in the browser when clicked. Rows the model marks out of date get neither: their states and
// ports are no longer known to hold.
class ContainerCellDelegate : public TextCellDelegate {
    Q_OBJECT
  public:
    using OpenURL = std::function<void(const QUrl &)>;

    ContainerCellDelegate(const ContainersTableModel *model, OpenURL openURL, QObject *parent = nullptr);

    // The badge colour for a state: green for running, red for stopped or exited, none otherwise.
    static QColor badgeColor(const QString &state);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where each link of the row's port cell is drawn inside `cell`, with its target.
    QList<std::pair<QRect, QUrl>> linkRects(const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const;

  private:
    // The row's port links; none for rows out of date.
    QList<ContainerPortLink> portLinksAt(const QModelIndex &index) const;
    static QList<ContainerPortLink> cellPorts(const ContainerListItem &item);
    static QList<std::pair<QRect, QUrl>> linkRects(const QStyleOptionViewItem &option,
                                                   const QList<ContainerPortLink> &links);
    static void paintPortLinks(QPainter *painter, const QStyleOptionViewItem &option,
                               const QList<ContainerPortLink> &portLinks, const QColor &textColor);

    const ContainersTableModel *m_model;
    OpenURL m_openURL;
};

} // namespace moorline
