#include "ui/containers/ContainerCellDelegate.h"

#include "models/ResourceTableModels.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

constexpr int cellPadding = 4;
const QString separator = u","_s;

QModelIndex sourceIndex(const QModelIndex &index)
{
    QModelIndex source = index;
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = proxy->mapToSource(source);
    return source;
}

} // namespace

ContainerCellDelegate::ContainerCellDelegate(const ContainersTableModel *model, OpenURL openURL,
                                             QObject *parent)
    : TextCellDelegate(parent), m_model(model), m_openURL(std::move(openURL))
{
}

QColor ContainerCellDelegate::badgeColor(const QString &state)
{
    const QString lowered = state.toLower();
    QColor color;
    if (lowered.contains(u"running"))
        color = QColor(0x34, 0xc7, 0x59);
    else if (lowered.contains(u"stopped") || lowered.contains(u"exited"))
        color = QColor(0xff, 0x3b, 0x30);
    else
        return Qt::transparent;
    color.setAlphaF(0.18f);
    return color;
}

QList<ContainerPortLink> ContainerCellDelegate::portLinksAt(const QModelIndex &index) const
{
    const std::optional<ContainerListItem> item = m_model->recordAt(sourceIndex(index).row());
    if (!item || m_model->isOutOfDate())
        return {};
    return cellPorts(*item);
}

// Every port of the cell in order once one of them opens in a browser (a UDP port beside it is
// plain text, with no address); none when none does.
QList<ContainerPortLink> ContainerCellDelegate::cellPorts(const ContainerListItem &item)
{
    QList<ContainerPortLink> ports;
    bool anyLink = false;
    for (const ContainerPortMapping &port : item.ports) {
        ContainerPortLink entry;
        entry.label = port.text();
        if (std::optional<QUrl> url = port.browserUrl()) {
            entry.url = std::move(*url);
            anyLink = true;
        }
        ports.append(std::move(entry));
    }
    return anyLink ? ports : QList<ContainerPortLink>();
}

QList<std::pair<QRect, QUrl>> ContainerCellDelegate::linkRects(const QStyleOptionViewItem &option,
                                                               const QModelIndex &index) const
{
    return linkRects(option, portLinksAt(index));
}

QList<std::pair<QRect, QUrl>> ContainerCellDelegate::linkRects(const QStyleOptionViewItem &option,
                                                               const QList<ContainerPortLink> &links)
{
    QList<std::pair<QRect, QUrl>> rects;
    const QFontMetrics metrics(option.font);
    // Links end at the cell's edge: one cut there is clickable only where it shows, and one
    // beyond it has no place at all.
    const int right = option.rect.right() - cellPadding;
    int x = option.rect.left() + cellPadding;
    for (const ContainerPortLink &link : links) {
        if (x > right)
            break;
        const int width = std::min(metrics.horizontalAdvance(link.label), right - x + 1);
        rects.append({QRect(x, option.rect.top(), width, option.rect.height()), link.url});
        x += width + metrics.horizontalAdvance(separator) + 4;
    }
    return rects;
}

void ContainerCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const int column = sourceIndex(index).column();
    if (column != ContainersTableModel::StateColumn && column != ContainersTableModel::PortsColumn) {
        TextCellDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    paintCellWithoutText(painter, cell);

    painter->save();
    painter->setFont(option.font);
    const QColor textColor = TextCellDelegate::textColor(cell);
    if (column == ContainersTableModel::StateColumn) {
        const QString state = index.data().toString();
        const QFontMetrics metrics(option.font);
        const QRect textRect(option.rect.left() + cellPadding + 6,
                             option.rect.center().y() - metrics.height() / 2,
                             metrics.horizontalAdvance(state), metrics.height());
        const QColor badge = m_model->isOutOfDate() ? QColor(Qt::transparent) : badgeColor(state);
        if (badge.alpha() > 0) {
            painter->setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(textRect.adjusted(-6, -2, 6, 2)), 4, 4);
            painter->fillPath(path, badge);
        }
        painter->setPen(textColor);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, state);
    } else {
        const QList<ContainerPortLink> links = portLinksAt(index);
        if (links.isEmpty()) {
            painter->setPen(textColor);
            painter->drawText(option.rect.adjusted(cellPadding, 0, -cellPadding, 0),
                              Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        } else {
            paintPortLinks(painter, option, links, textColor);
        }
    }
    painter->restore();
}

void ContainerCellDelegate::paintPortLinks(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QList<ContainerPortLink> &portLinks, const QColor &textColor)
{
    const QList<std::pair<QRect, QUrl>> links = linkRects(option, portLinks);
    QFont linkFont = option.font;
    linkFont.setUnderline(true);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor linkColor = selected ? textColor : option.palette.color(QPalette::Link);
    // Nothing is drawn past the cell, into the next column.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    for (qsizetype i = 0; i < links.size() && i < portLinks.size(); ++i) {
        const QRect &rect = links[i].first;
        const bool isLink = !links[i].second.isEmpty();
        painter->setFont(isLink ? linkFont : option.font);
        painter->setPen(isLink ? linkColor : textColor);
        // Only a link cut at the cell's edge is elided.
        const QFontMetrics metrics(painter->font());
        const QString &whole = portLinks[i].label;
        const QString label = rect.width() < metrics.horizontalAdvance(whole)
                                  ? metrics.elidedText(whole, Qt::ElideRight, rect.width())
                                  : whole;
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, label);
        if (i + 1 < links.size()) {
            painter->setFont(option.font);
            painter->setPen(textColor);
            painter->drawText(QRect(rect.right() + 1, rect.top(), 12, rect.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, separator);
        }
    }
}

QSize ContainerCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = TextCellDelegate::sizeHint(option, index);
    if (sourceIndex(index).column() != ContainersTableModel::PortsColumn)
        return size;
    // The width every link needs, whatever the cell has now.
    const std::optional<ContainerListItem> item = m_model->recordAt(sourceIndex(index).row());
    const QList<ContainerPortLink> links = item ? cellPorts(*item) : QList<ContainerPortLink>();
    if (links.isEmpty())
        return size;
    const QFontMetrics metrics(option.font);
    int width = 2 * cellPadding;
    for (const ContainerPortLink &link : links)
        width += metrics.horizontalAdvance(link.label);
    width += int(links.size() - 1) * (metrics.horizontalAdvance(separator) + 4);
    size.setWidth(std::max(size.width(), width));
    return size;
}

bool ContainerCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                        const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        sourceIndex(index).column() == ContainersTableModel::PortsColumn) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            for (const auto &[rect, url] : linkRects(option, index)) {
                if (!url.isEmpty() && rect.contains(mouse->position().toPoint())) {
                    if (m_openURL)
                        m_openURL(url);
                    return true;
                }
            }
        }
    }
    return TextCellDelegate::editorEvent(event, model, option, index);
}

bool ContainerCellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip &&
        sourceIndex(index).column() == ContainersTableModel::PortsColumn) {
        for (const auto &[rect, url] : linkRects(option, index)) {
            if (!url.isEmpty() && rect.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), url.toString(), view);
                return true;
            }
        }
    }
    return TextCellDelegate::helpEvent(event, view, option, index);
}

} // namespace moorline
