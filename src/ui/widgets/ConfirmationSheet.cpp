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

} // namespace

ConfirmationSheet::ConfirmationSheet(const Confirmation &confirmation, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(confirmation.title);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(480);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    QLabel *question = headlineLabel(confirmation.question);
    question->setObjectName(QStringLiteral("question"));
    question->setWordWrap(true);
    question->setTextFormat(Qt::PlainText);
    layout->addWidget(question);
    if (!confirmation.consequence.isEmpty()) {
        auto *consequence = new QLabel(confirmation.consequence);
        consequence->setObjectName(QStringLiteral("consequence"));
        consequence->setWordWrap(true);
        consequence->setTextFormat(Qt::PlainText);
        layout->addWidget(consequence);
    }
    m_items = buildItemList(confirmation.items);
    layout->addWidget(m_items, 1);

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

QTreeWidget *ConfirmationSheet::buildItemList(const QList<Confirmation::Item> &items)
{
    auto *list = new QTreeWidget;
    list->setObjectName(QStringLiteral("items"));
    list->setColumnCount(2);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setTextElideMode(Qt::ElideMiddle);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (const Confirmation::Item &item : items) {
        auto *row = new QTreeWidgetItem(list, {item.name, item.detail});
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setToolTip(0, item.name);
    }
    list->setVisible(!items.isEmpty());
    if (!items.isEmpty()) {
        // As tall as its rows, up to a few; then it scrolls.
        const int rows = int(std::min<qsizetype>(items.size(), visibleRows));
        const int rowHeight =
            list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : fontMetrics().height() + 6;
        list->setFixedHeight(rows * rowHeight + 2 * list->frameWidth() + 4);
    }
    return list;
}

} // namespace moorline
