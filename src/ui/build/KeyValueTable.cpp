#include "ui/build/KeyValueTable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

QTableWidget *rowsTable(QBoxLayout *layout, const QStringList &titles, std::function<void()> add)
{
    auto *table = new QTableWidget(0, int(titles.size()));
    table->setHorizontalHeaderLabels(titles);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->resizeSection(0, 160);
    table->verticalHeader()->hide();
    table->setMinimumHeight(90);
    table->setMaximumHeight(130);
    layout->addWidget(table);
    auto *buttons = new QHBoxLayout;
    auto *addButton = new QPushButton(u"+"_s);
    addButton->setObjectName(u"add"_s);
    auto *remove = new QPushButton(u"\u2212"_s);
    remove->setObjectName(u"remove"_s);
    for (QPushButton *button : {addButton, remove}) {
        button->setFixedWidth(32);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    QObject::connect(addButton, &QPushButton::clicked, table, std::move(add));
    QObject::connect(remove, &QPushButton::clicked, table, [table] {
        if (table->currentRow() >= 0)
            table->removeRow(table->currentRow());
    });
    return table;
}

KeyValueTable::KeyValueTable(const QString &keyTitle, const QString &valueTitle, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_table = rowsTable(layout, {keyTitle, valueTitle}, [this] {
        addRow({}, {});
        m_table->editItem(m_table->item(m_table->rowCount() - 1, 0));
    });
}

void KeyValueTable::addRow(const QString &key, const QString &value, const QString &placeholder)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, 0, new QTableWidgetItem(key));
    auto *valueItem = new QTableWidgetItem(value);
    if (!placeholder.isEmpty())
        valueItem->setToolTip(placeholder);
    m_table->setItem(row, 1, valueItem);
}

void KeyValueTable::clear()
{
    m_table->setRowCount(0);
}

QString KeyValueTable::key(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, 0);
    return item ? item->text().trimmed() : QString();
}

QString KeyValueTable::value(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, 1);
    return item ? item->text() : QString();
}

QStringList KeyValueTable::pairs() const
{
    QStringList result;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (!key(row).isEmpty() || !value(row).isEmpty())
            result.append(key(row) + u'=' + value(row));
    }
    return result;
}

} // namespace moorline
