#include "ui/images/PullProgress.h"

#include "state/images/ImagesArea.h"
#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

using namespace Qt::StringLiterals;

namespace moorline {

PullProgress::PullProgress(ImagesArea *images, QWidget *parent) : QWidget(parent), m_images(images)
{
    setObjectName(u"pullProgress"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_bar = new QProgressBar;
    m_bar->setObjectName(u"pullBar"_s);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(120, 10);
    m_status = new QLabel;
    m_status->setObjectName(u"pullStatus"_s);
    m_status->setFont(captionFont());
    m_status->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_bar);
    layout->addWidget(m_status, 1);
    connect(images, &ImagesArea::isPullingImageChanged, this, &PullProgress::update);
    connect(images, &ImagesArea::pullStatusTextChanged, this, &PullProgress::update);
    update();
}

void PullProgress::update()
{
    setVisible(m_images->isPullingImage());
    const QString status = m_images->pullStatusText();
    m_status->setText(status);
    if (const std::optional<int> percent = progressPercent(status)) {
        m_bar->setRange(0, 100);
        m_bar->setValue(*percent);
    } else {
        m_bar->setRange(0, 0);
    }
}

} // namespace moorline
