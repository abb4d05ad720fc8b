#include "ui/build/SecretsTable.h"

#include "ui/build/KeyValueTable.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

SecretsTable::SecretsTable(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_table =
        rowsTable(layout, {tr("Id"), tr("From"), tr("Variable or File")}, [this] { addRow({}, false, {}); });
    m_table->horizontalHeader()->resizeSection(0, 120);
    m_table->horizontalHeader()->resizeSection(1, 170);
}

void SecretsTable::addRow(const QString &id, bool fromFile, const QString &source)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, 0, new QTableWidgetItem(id));
    auto *from = new QComboBox;
    from->addItems({tr("Environment variable"), tr("File")});
    from->setCurrentIndex(fromFile ? 1 : 0);
    m_table->setCellWidget(row, 1, from);
    m_table->setItem(row, 2, new QTableWidgetItem(source));
}

void SecretsTable::clear()
{
    m_table->setRowCount(0);
}

QList<BuildSecret> SecretsTable::secrets() const
{
    QList<BuildSecret> result;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *idItem = m_table->item(row, 0);
        const QTableWidgetItem *sourceItem = m_table->item(row, 2);
        const QString id = idItem ? idItem->text().trimmed() : QString();
        const QString source = sourceItem ? sourceItem->text().trimmed() : QString();
        if (id.isEmpty() && source.isEmpty())
            continue;
        const auto *from = qobject_cast<QComboBox *>(m_table->cellWidget(row, 1));
        const bool fromFile = from && from->currentIndex() == 1;
        result.append(fromFile ? BuildSecret{id, {}, source} : BuildSecret{id, source, {}});
    }
    return result;
}

} // namespace moorline
