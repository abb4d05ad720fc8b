#pragma once

#include "state/build/BuildArea.h"

#include <QWidget>

class QTableWidget;

namespace moorline {

// The build's secrets: an id and where the tool reads its value, an environment variable or a
// file. Only the names are held; the value never passes through the app.
class SecretsTable : public QWidget {
    Q_OBJECT
  public:
    explicit SecretsTable(QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    // A row: fromFile picks "File" as the source.
    void addRow(const QString &id, bool fromFile, const QString &source);
    void clear();
    // The rows as secrets, blank rows left out.
    QList<BuildSecret> secrets() const;

  private:
    QTableWidget *m_table;
};

} // namespace moorline
