#pragma once

#include <QWidget>

class QLineEdit;
class QSortFilterProxyModel;
class QTableView;

namespace moorline {

class ResourceTableModelCore;

// A list of one resource kind: a filter field above a sortable table over a table model
// keyed by id. Rows keep their selection and scroll position across refreshes; the list's
// own order shows until the user sorts by a column. Escape in the filter field clears it.
// One row is selected at a time, or several (Shift- and Ctrl-click, Ctrl+A) once allowed.
// Rows the model marks out of date are drawn greyed.
class ResourceTable : public QWidget {
    Q_OBJECT
  public:
    explicit ResourceTable(ResourceTableModelCore *model, QWidget *parent = nullptr);

    QTableView *view() const { return m_view; }
    QLineEdit *filterField() const { return m_filter; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }

    // The model's rows that are selected, in the order the table shows them.
    QList<int> selectedRows() const;
    // The row of the model that is selected when exactly one is; -1 otherwise.
    int selectedRow() const;
    QString selectedId() const;
    // Selects the first row with this id; clears the selection when none has it.
    void selectId(const QString &id);
    // Lets the user select several rows (Qt's extended selection).
    void allowSeveralRows();
    // Initial column widths; the last column takes the rest of the width.
    void setColumnWidths(const QList<int> &widths);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  Q_SIGNALS:
    void selectionChanged();
    // The selected row was double-clicked or Return (Enter) was pressed on it; never a single
    // click, whatever the desktop's activation setting.
    void rowActivated(int row);

  private:
    void showOutOfDate();

    ResourceTableModelCore *m_model;
    QSortFilterProxyModel *m_proxy;
    QTableView *m_view;
    QLineEdit *m_filter;
};

} // namespace moorline
