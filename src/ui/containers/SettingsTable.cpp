#include "ui/containers/SettingsTable.h"

#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

SettingsTable::SettingsTable(const QStringList &headers, const SettingsRowList &rows, const QString &hint,
                             QWidget *parent)
    : QWidget(parent), m_table(new QTableWidget(0, int(headers.size())))
{
    m_table->setHorizontalHeaderLabels(headers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    for (const QStringList &row : rows)
        appendRow(row);
    m_table->clearSelection();

    m_add = symbolButton(tr("Add"), u"plus.circle"_s);
    m_add->setObjectName(u"addRow"_s);
    m_remove = symbolButton(tr("Remove"), u"minus.circle"_s);
    m_remove->setObjectName(u"removeRows"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    auto *note = new QLabel(hint);
    note->setWordWrap(true);
    note->setFont(captionFont());
    note->setForegroundRole(QPalette::PlaceholderText);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_table, 1);
    layout->addWidget(note);
    layout->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, [this] {
        appendRow();
        m_table->editItem(m_table->item(m_table->rowCount() - 1, 0));
    });
    connect(m_remove, &QPushButton::clicked, this, &SettingsTable::removeSelectedRows);
}

SettingsRowList SettingsTable::rows() const
{
    SettingsRowList rows;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < m_table->columnCount(); ++column) {
            const QTableWidgetItem *item = m_table->item(row, column);
            cells.append(item ? item->text() : QString());
        }
        rows.append(cells);
    }
    return rows;
}

void SettingsTable::appendRow(const QStringList &cells)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    for (int column = 0; column < m_table->columnCount(); ++column)
        m_table->setItem(row, column, new QTableWidgetItem(cells.value(column)));
    m_table->selectRow(row);
}

void SettingsTable::removeSelectedRows()
{
    QList<int> selected;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        selected.append(index.row());
    // From the bottom up, so the rows above keep their numbers.
    std::sort(selected.begin(), selected.end(), std::greater<>());
    for (int row : std::as_const(selected))
        m_table->removeRow(row);
}

} // namespace moorline
