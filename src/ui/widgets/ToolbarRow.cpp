#include "ui/widgets/ToolbarRow.h"

#include "ui/widgets/Widgets.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

ToolbarRow::ToolbarRow(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_menu = new QMenu(this);
    m_more = symbolButton(tr("More"), u"ellipsis"_s);
    m_more->setObjectName(u"more"_s);
    m_more->setParent(this);
    m_more->setMenu(m_menu);
    m_more->hide();
}

void ToolbarRow::addWidget(QWidget *widget)
{
    widget->setParent(this);
    QAction *entry = nullptr;
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        entry = m_menu->addAction(button->icon(), button->text());
        entry->setObjectName(button->objectName());
        entry->setEnabled(button->isEnabled());
        entry->setVisible(false);
        connect(entry, &QAction::triggered, button, &QAbstractButton::click);
        button->installEventFilter(this);
    }
    m_items.append(Item{widget, entry});
    // "More" stays last in the focus chain of the row.
    QWidget::setTabOrder(widget, m_more);
    widget->show();
    updateGeometry();
    arrange();
}

void ToolbarRow::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
    arrange();
}

bool ToolbarRow::isOffered(const QAbstractButton *button)
{
    if (button->isVisible())
        return true;
    const auto *row = qobject_cast<const ToolbarRow *>(button->parentWidget());
    if (!row || !row->m_more->isVisible())
        return false;
    for (const Item &item : row->m_items)
        if (item.widget == button)
            return item.entry && item.entry->isVisible();
    return false;
}

int ToolbarRow::rowHeight() const
{
    int height = m_more->sizeHint().height();
    for (const Item &item : m_items)
        height = std::max(height, item.widget->sizeHint().height());
    return height;
}

QSize ToolbarRow::sizeHint() const
{
    int width = 0;
    for (const Item &item : m_items)
        width += item.widget->sizeHint().width() + (width > 0 ? m_spacing : 0);
    return {width, rowHeight()};
}

QSize ToolbarRow::minimumSizeHint() const
{
    // The widgets that never give way, and "More".
    int width = m_more->sizeHint().width();
    for (const Item &item : m_items)
        if (!item.entry)
            width += item.widget->sizeHint().width() + m_spacing;
    return {width, rowHeight()};
}

void ToolbarRow::arrange()
{
    // Until it is on screen the row has no width of its own: everything stays in it.
    if (!isVisible()) {
        for (const Item &item : std::as_const(m_items)) {
            item.widget->setVisible(true);
            if (item.entry)
                item.entry->setVisible(false);
        }
        m_more->setVisible(false);
        return;
    }
    const bool crowded = sizeHint().width() > width();
    // With "More" shown, the buttons end before it.
    const int room = crowded ? width() - m_more->sizeHint().width() - m_spacing : width();
    const int height = rowHeight();
    int x = 0;
    bool overflowing = false;
    for (const Item &item : std::as_const(m_items)) {
        const QSize hint = item.widget->sizeHint();
        if (item.entry && (overflowing || x + hint.width() > room))
            overflowing = true;
        const bool shown = !(item.entry && overflowing);
        if (item.entry)
            item.entry->setVisible(!shown);
        item.widget->setVisible(shown);
        if (!shown)
            continue;
        item.widget->setGeometry(x, (height - hint.height()) / 2, hint.width(), hint.height());
        x += hint.width() + m_spacing;
    }
    m_more->setVisible(overflowing);
    if (overflowing) {
        const QSize hint = m_more->sizeHint();
        m_more->setGeometry(x, (height - hint.height()) / 2, hint.width(), hint.height());
    }
}

bool ToolbarRow::event(QEvent *event)
{
    // A widget of the row asks for another size (a new text, say).
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

bool ToolbarRow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        auto *button = static_cast<QAbstractButton *>(watched);
        for (const Item &item : std::as_const(m_items))
            if (item.widget == button)
                item.entry->setEnabled(button->isEnabled());
    }
    return QWidget::eventFilter(watched, event);
}

void ToolbarRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void ToolbarRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    arrange();
}

} // namespace moorline
