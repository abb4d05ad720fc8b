#include "ui/widgets/FocusRingStyle.h"

#include "ui/widgets/Icons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace moorline {

namespace {

void drawRing(const QStyleOption *option, QPainter *painter)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 3, 3);
    painter->restore();
}

} // namespace

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    const bool keyboardFocus =
        (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    switch (element) {
    case PE_PanelButtonCommand:
        // A push button: its own panel, then the ring along its edge.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (keyboardFocus)
            drawRing(option, painter);
        return;
    case PE_FrameFocusRect:
        // Check boxes, tabs, tool buttons; the current row of a list keeps the style's mark.
        if ((option->state & State_KeyboardFocusChange) && !qobject_cast<const QAbstractItemView *>(widget)) {
            drawRing(option, painter);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QIcon FocusRingStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                   const QWidget *widget) const
{
    // The style's own picture is a PNG whose reading loads every image-format plugin first
    // (a few milliseconds of the start, for the filter field of the first tab).
    if (standardIcon == SP_LineEditClearButton)
        return symbolIcon(u"xmark");
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void installFocusRingStyle()
{
    // Over the style the application has now: the platform's, or the one given with -style.
    QApplication::setStyle(new FocusRingStyle(QApplication::style()->name()));
}

} // namespace moorline
