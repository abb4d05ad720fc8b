#include "ui/widgets/Widgets.h"

#include "ui/widgets/Icons.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>

namespace moorline {

QFont headlineFont()
{
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
}

QFont captionFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

QFont monospaceCaptionFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(QApplication::font().pointSizeF() * 0.9);
    return font;
}

QColor errorColor()
{
    return QColor(0xd7, 0x26, 0x1e);
}

QLabel *headlineLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(headlineFont());
    return label;
}

QSize ElidingLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidingLabel::sizeHint() const
{
    return {0, QLabel::sizeHint().height()};
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

QLabel *goneLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("goneNote"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, errorColor());
    label->setPalette(palette);
    label->hide();
    return label;
}

QLabel *selectableLabel(bool monospace)
{
    auto *label = new QLabel;
    label->setFont(monospace ? monospaceCaptionFont() : captionFont());
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton *symbolButton(const QString &text, const QString &symbol)
{
    auto *button = new QPushButton(symbolIcon(symbol), text);
    button->setAutoDefault(false);
    return button;
}

ScrollingText::ScrollingText(int maximumHeight, QWidget *parent)
    : QPlainTextEdit(parent), m_maximumHeight(maximumHeight)
{
    setReadOnly(true);
    setFont(monospaceCaptionFont());
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMaximumHeight(maximumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    connect(document(), &QTextDocument::blockCountChanged, this, [this] { updateGeometry(); });
}

void ScrollingText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The first lines up to the limit, then how many were left out.
    qsizetype end = 0;
    int lines = 0;
    while (lines < m_maximumLines) {
        end = text.indexOf(u'\n', end);
        if (end < 0)
            break;
        ++end;
        ++lines;
    }
    if (end < 0 || end >= text.size()) {
        setPlainText(text);
    } else {
        const qsizetype more = QStringView(text).mid(end).count(u'\n') + 1;
        const QString note =
            more == 1 ? tr("… 1 more line not shown") : tr("… %1 more lines not shown").arg(more);
        setPlainText(text.left(end) + note);
    }
    updateGeometry();
}

int ScrollingText::contentHeight() const
{
    const int lines = std::max(1, document()->blockCount());
    const int lineHeight = fontMetrics().lineSpacing();
    const QMargins margins = contentsMargins();
    int height =
        lines * lineHeight + 2 * int(document()->documentMargin()) + margins.top() + margins.bottom() + 2;
    if (horizontalScrollBar()->isVisible())
        height += horizontalScrollBar()->sizeHint().height();
    return std::min(height, m_maximumHeight);
}

QSize ScrollingText::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), contentHeight()};
}

QSize ScrollingText::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), contentHeight()};
}

RoundedPanel::RoundedPanel(QWidget *parent) : QFrame(parent) {}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = palette().color(QPalette::WindowText);
    background.setAlphaF(0.06f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, background);
}

} // namespace moorline
