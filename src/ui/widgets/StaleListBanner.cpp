#include "ui/widgets/StaleListBanner.h"

#include "ui/widgets/Icons.h"
#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace moorline {

StaleListBanner::StaleListBanner(const QString &message, QWidget *parent) : QFrame(parent)
{
    setObjectName(u"staleListBanner"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    auto *icon = new QLabel;
    icon->setPixmap(symbolIcon(u"info.circle").pixmap(16, 16));
    m_message = new QLabel(message);
    m_message->setObjectName(u"staleListMessage"_s);
    m_message->setWordWrap(true);
    m_start = symbolButton(tr("Start Container System"), u"play.circle"_s);
    m_start->setObjectName(u"bannerStartService"_s);
    row->addWidget(icon);
    row->addWidget(m_message, 1);
    row->addWidget(m_start);
    connect(m_start, &QPushButton::clicked, this, &StaleListBanner::startRequested);
}

void StaleListBanner::paintEvent(QPaintEvent *)
{
    // An amber tint: a state to notice, not an error.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background(0xff, 0xb3, 0x00);
    background.setAlphaF(0.16f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, background);
}

} // namespace moorline
