#include "ui/window/PageTabs.h"

#include <QEvent>
#include <QTabBar>

namespace moorline {

bool PageTabs::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        const QSize barSize = tabBar()->sizeHint();
        if (barSize == m_barSize) {
            updateGeometry(); // the page's sizes may still matter to the window's layout
            return QWidget::event(event);
        }
        m_barSize = barSize;
    }
    return QTabWidget::event(event);
}

} // namespace moorline
