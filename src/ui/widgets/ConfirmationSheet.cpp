#include "ui/widgets/ConfirmationSheet.h"

#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace moorline {

namespace {

// Up to this many rows show at once; a longer list scrolls.
constexpr int visibleRows = 8;
// The sentences wrap at this width or wider.
constexpr int textWidth = 448;

} // namespace

ConfirmationSheet::ConfirmationSheet(const Confirmation &confirmation, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(confirmation.title);
    setWindowModality(Qt::WindowModal);

    auto *layout = new QVBoxLayout(this);
    // The sheet opens as tall as its wrapped sentences need at its width (see showEvent);
    // Qt's own sizing would make a short sheet taller and leave gaps between them.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumWidth(textWidth + 32);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    QLabel *question = headlineLabel(confirmation.question);
    question->setObjectName(QStringLiteral("question"));
    question->setWordWrap(true);
    question->setTextFormat(Qt::PlainText);
    question->setMinimumWidth(textWidth);
    layout->addWidget(question);
    if (!confirmation.consequence.isEmpty()) {
        auto *consequence = new QLabel(confirmation.consequence);
        consequence->setObjectName(QStringLiteral("consequence"));
        consequence->setWordWrap(true);
        consequence->setTextFormat(Qt::PlainText);
        consequence->setMinimumWidth(textWidth);
        layout->addWidget(consequence);
    }
    layout->addWidget(buildItemList(confirmation.items));

    auto *buttons = new QHBoxLayout;
    m_cancel = symbolButton(tr("Cancel"), QStringLiteral("xmark"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setDefault(true);
    m_confirm = symbolButton(confirmation.confirmText, QStringLiteral("trash"));
    m_confirm->setObjectName(QStringLiteral("confirm"));
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    m_cancel->setFocus();
}

void ConfirmationSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Measured once the fonts and style are in place; before, the sentences measure taller.
    if (!m_sized) {
        m_sized = true;
        resize(width(), layout()->totalHeightForWidth(width()));
    }
}

QWidget *ConfirmationSheet::buildItemList(const QList<Confirmation::Item> &items)
{
    // On the soft panel the console uses, so it does not read as a field to type in.
    auto *panel = new RoundedPanel;
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(10, 6, 10, 6);
    m_items = new QTreeWidget;
    m_items->setObjectName(QStringLiteral("items"));
    m_items->setColumnCount(2);
    m_items->setHeaderHidden(true);
    m_items->setRootIsDecorated(false);
    m_items->setIndentation(0);
    m_items->setUniformRowHeights(true);
    m_items->setSelectionMode(QAbstractItemView::NoSelection);
    m_items->setFocusPolicy(Qt::NoFocus);
    m_items->setFrameShape(QFrame::NoFrame);
    m_items->viewport()->setAutoFillBackground(false);
    m_items->setTextElideMode(Qt::ElideMiddle);
    m_items->header()->setStretchLastSection(false);
    m_items->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_items->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    const int rowHeight = fontMetrics().height() + 6;
    for (const Confirmation::Item &item : items) {
        auto *row = new QTreeWidgetItem(m_items, {item.name, item.detail});
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setForeground(1, palette().brush(QPalette::PlaceholderText));
        row->setToolTip(0, item.name);
        row->setSizeHint(0, QSize(0, rowHeight));
    }
    panelLayout->addWidget(m_items);
    panel->setVisible(!items.isEmpty());
    if (!items.isEmpty()) {
        // As tall as its rows, up to a few; then it scrolls.
        const int rows = int(std::min<qsizetype>(items.size(), visibleRows));
        m_items->setFixedHeight(rows * rowHeight);
    }
    return panel;
}

} // namespace moorline
