#include "ui/widgets/FocusRingStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace moorline {

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    if (element != PE_FrameFocusRect || qobject_cast<const QAbstractItemView *>(widget) ||
        !(option->state & State_KeyboardFocusChange)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen ring(option->palette.color(QPalette::Active, QPalette::Highlight), 2);
    painter->setPen(ring);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 3, 3);
    painter->restore();
}

void installFocusRingStyle()
{
    // Over the style the application has now: the platform's, or the one given with -style.
    QApplication::setStyle(new FocusRingStyle(QApplication::style()->name()));
}

} // namespace moorline
