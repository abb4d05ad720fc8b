#include "ui/window/LazyTabPage.h"

#include <QVBoxLayout>

namespace moorline {

LazyTabPage::LazyTabPage(const QMetaObject *type, std::function<QWidget *()> build, QWidget *parent)
    : QWidget(parent), m_type(type), m_build(std::move(build))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QWidget *LazyTabPage::content()
{
    if (m_content)
        return m_content;
    m_content = m_build();
    m_build = {};
    layout()->addWidget(m_content);
    if (isVisible()) {
        // Shown now, not from the event loop: the page is about to be painted.
        m_content->show();
        layout()->activate();
    }
    Q_EMIT built(m_content);
    return m_content;
}

void LazyTabPage::showEvent(QShowEvent *event)
{
    content();
    QWidget::showEvent(event);
}

} // namespace moorline
