#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QTableWidget;

namespace moorline {

// A small table for a sheet's rows, with "+" (runs add) and "−" (removes the current row) below
// it, put into layout.
QTableWidget *rowsTable(QBoxLayout *layout, const QStringList &titles, std::function<void()> add);

// A two-column table of names and values with "+" and "−" below it: the build arguments and
// labels of the build sheet.
class KeyValueTable : public QWidget {
    Q_OBJECT
  public:
    KeyValueTable(const QString &keyTitle, const QString &valueTitle, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    void addRow(const QString &key, const QString &value, const QString &placeholder = {});
    void clear();
    // The rows as KEY=VALUE, blank rows left out.
    QStringList pairs() const;
    QString key(int row) const;
    QString value(int row) const;

  private:
    QTableWidget *m_table;
};

} // namespace moorline
