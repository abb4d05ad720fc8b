#include "ui/widgets/FocusRingStyle.h"

#include "ui/widgets/Icons.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QTabBar>

namespace moorline {

namespace {

void drawRing(const QRect &rect, const QPalette &palette, QPainter *painter)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(palette.color(QPalette::Active, QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 3, 3);
    painter->restore();
}

void drawRing(const QStyleOption *option, QPainter *painter)
{
    drawRing(option->rect, option->palette, painter);
}

bool hasKeyboardFocus(const QStyleOption *option)
{
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

// The ring of a focus stop that has no place for it in its own painting, laid over the stop as
// a transparent sibling that takes no input. It follows the focus from stop to stop.
class RingOverlay : public QWidget {
  public:
    explicit RingOverlay(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void follow(QWidget *target)
    {
        if (m_target)
            m_target->removeEventFilter(this);
        m_target = target;
        if (target)
            target->installEventFilter(this);
        place();
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched == m_target)
                place();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawRing(rect(), palette(), &painter);
    }

  private:
    void place()
    {
        const bool shown = m_target && m_target->isVisible() && m_target->hasFocus() &&
                           m_target->window()->testAttribute(Qt::WA_KeyboardFocusChange);
        if (!shown) {
            hide();
            return;
        }
        setGeometry(m_target->geometry());
        raise();
        show();
        update();
    }

    QPointer<QWidget> m_target;
};

// Moves the overlay to the widget that has the focus, when that widget needs it.
class RingFollower : public QObject {
  public:
    using QObject::QObject;

    void focusChanged(QWidget *, QWidget *now)
    {
        if (m_overlay)
            m_overlay->follow(nullptr);
        if (!now || drawsOwnFocusRing(now) || !now->parentWidget())
            return;
        if (!m_overlay)
            m_overlay = new RingOverlay(now->parentWidget());
        else if (m_overlay->parentWidget() != now->parentWidget())
            m_overlay->setParent(now->parentWidget());
        m_overlay->follow(now);
    }

  private:
    QPointer<RingOverlay> m_overlay;
};

} // namespace

bool drawsOwnFocusRing(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget) ||
           qobject_cast<const QTabBar *>(widget) || qobject_cast<const QLineEdit *>(widget);
}

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    switch (element) {
    case PE_PanelButtonCommand:
    case PE_PanelLineEdit:
        // A push button or a text field: its own panel, then the ring along its edge.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (hasKeyboardFocus(option))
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

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // The current tab of a focused tab bar.
    if (element == CE_TabBarTab && hasKeyboardFocus(option))
        drawRing(option, painter);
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
    auto *style = new FocusRingStyle(QApplication::style()->name());
    QApplication::setStyle(style);
    auto *follower = new RingFollower(style);
    QObject::connect(qApp, &QApplication::focusChanged, follower, &RingFollower::focusChanged);
}

} // namespace moorline
