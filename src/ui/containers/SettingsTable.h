#pragma once

#include "state/run/SettingsRows.h"

#include <QWidget>

class QPushButton;
class QTableWidget;

namespace moorline {

// One table of the edit sheet: a text per cell, a row per item, with buttons that add an
// empty row and remove the selected ones. A hint under the table says what the cells take.
class SettingsTable : public QWidget {
    Q_OBJECT
  public:
    SettingsTable(const QStringList &headers, const SettingsRowList &rows, const QString &hint,
                  QWidget *parent = nullptr);

    // Every row as it is now, the cells in column order (blank rows too).
    SettingsRowList rows() const;
    QTableWidget *table() const { return m_table; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }

    // Appends a row with these cells (an empty one without) and selects it.
    void appendRow(const QStringList &cells = {});

  private:
    void removeSelectedRows();

    QTableWidget *m_table;
    QPushButton *m_add;
    QPushButton *m_remove;
};

} // namespace moorline
