#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "state/window/ListPreparation.h"

#include <memory>
#include <optional>
#include <utility>

namespace moorline {

// The table behind each resource list. Rows are keyed by id plus the number of earlier rows
// with the same id, so repeated ids stay distinct. Every cell's text is worked out when rows
// are set; a new list is merged in with row removals, moves (one layout change when many rows
// move) and insertions plus `dataChanged` for rows whose cells changed, so views keep their
// selection and scroll position.
//
// Rows stand in the list's order, or by name for a list the tool gives in no fixed order (its
// containers and volumes come back shuffled from call to call): there the rows keep their
// places from one reload to the next, and a list that did not change repaints nothing.
class ResourceTableModelCore : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Role {
        IdRole = Qt::UserRole, // the row's id, in every column
        SortRole,              // the cell's value for sorting (numbers where the text is a quantity)
    };
    enum class RowOrder {
        AsGiven, // the list's own order
        ByName,  // the first column's text, case aside first, then the id
    };

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The first row with this id; -1 when no row has it.
    int rowOf(const QString &id) const;
    // The row with this id that has `occurrence` rows with the same id above it; -1 when none.
    int rowOf(const QString &id, int occurrence) const;
    // How many rows above `row` have its id; -1 when `row` is out of range.
    int occurrenceAt(int row) const;

    RowOrder rowOrder() const { return m_order; }

    // Whether the rows are older than what the tool holds now (it could not be asked): views
    // draw them greyed and offer nothing that acts on them.
    bool isOutOfDate() const { return m_outOfDate; }
    void setOutOfDate(bool outOfDate);

  Q_SIGNALS:
    void outOfDateChanged();

  protected:
    struct Cell {
        Cell() = default;
        Cell(const QString &text) : text(text) {}
        Cell(QString text, QVariant sortKey) : text(std::move(text)), sortKey(std::move(sortKey)) {}
        QString text;
        QVariant sortKey; // none: the text sorts (and cells compare without a QVariant's costly equality)

        friend bool operator==(const Cell &, const Cell &) = default;
    };
    struct Row {
        QString id;
        QList<Cell> cells;                  // one per column
        std::shared_ptr<const void> record; // the record the row was built from
        int occurrence = 0;                 // rows above with the same id; set by mergeRows
    };

    using RowKey = std::pair<QString, int>;        // id, occurrence
    using RowPositions = QHash<RowKey, qsizetype>; // a key's position in the rows
    // Rows ready to merge: in the table's order, each with its occurrence and a cell per column,
    // and where each key stands.
    struct KeyedRows {
        QList<Row> rows;
        RowPositions positions;
    };

    ResourceTableModelCore(QStringList headers, RowOrder order, QObject *parent);

    // Readies `rows` for a table of `columns` columns in `order`; it may run on a worker. Rows that
    // compare equal keep the list's order.
    static KeyedRows keyRows(QList<Row> rows, RowOrder order, qsizetype columns);

    // Makes the rows equal `rows`, in the table's order.
    void mergeRows(QList<Row> rows);
    void mergeRows(KeyedRows rows);
    // The steps of a list that changes only at its ends, each without looking at other rows.
    // An appended row's id is new to the table; a replacement keeps the row's id.
    void appendRow(Row row);
    void removeFirstRows(int count);
    // The row takes the new record; its cells are reported when they changed.
    void replaceRow(int row, Row replacement);
    // nullptr when `row` is out of range.
    const Row *rowAt(int row) const;
    const QList<Row> &currentRows() const { return m_rows; }

  private:
    static RowKey keyOf(const Row &row) { return RowKey(row.id, row.occurrence); }
    // The merge's steps, in order. Where each current row goes in the new rows; -1 for a row
    // that is gone.
    QList<qsizetype> targetsOfCurrentRows(const RowPositions &targetOf) const;
    // Rows whose key is gone leave (and their targets with them), one signal per run of
    // adjacent rows.
    void removeRowsNotIn(QList<qsizetype> &targets, QList<Row> &letGo);
    // The remaining rows take the new order, by a few row moves or else one layout change;
    // gives which new rows were there already.
    QList<bool> moveKeptRowsIntoOrder(const QList<Row> &rows, QList<qsizetype> targets);
    // The rows take the order of their `targets` (their places in the new list) at once, in
    // one layout change that carries every persistent index along.
    void reorderRows(const QList<qsizetype> &targets);
    void insertNewRows(QList<Row> &rows, const QList<bool> &existed);
    // Rows that were there take their new record and cells; changed cells are reported.
    void updateKeptRows(QList<Row> &rows, const QList<bool> &existed);

    QStringList m_headers;
    RowOrder m_order;
    QList<Row> m_rows;
    bool m_outOfDate = false;
};

// The typed front of the core: subclasses say how a record becomes the cells of its row.
template <typename Record> class ResourceTableModel : public ResourceTableModelCore {
  public:
    // Shows `records`. The rows of a list a reload prepared (see `prepareWith`) are merged in
    // as they are; any other list's rows are worked out here.
    void setRows(const QList<Record> &records)
    {
        const auto prepared = preparedFor(records);
        KeyedRows rows = prepared ? *static_cast<const KeyedRows *>(prepared.get())
                                  : keyRows(makeRows(records, m_cellsOf), rowOrder(), columnCount());
        completeRows(rows.rows);
        mergeRows(std::move(rows));
    }

    // Fills the cells that come from the model's own state again (after that state changed);
    // only rows whose cells differ are reported.
    void refreshCells()
    {
        QList<Row> rows = currentRows();
        completeRows(rows);
        mergeRows(std::move(rows));
    }

    // The reloads of the list `preparation` stands beside work out this table's rows on their
    // worker; `setRows` then merges in the rows prepared for the very list it is given.
    void prepareWith(ListPreparation<Record> &preparation)
    {
        const CellsOf cellsOf = m_cellsOf;
        const RowOrder order = rowOrder();
        const qsizetype columns = columnCount();
        preparation.install(preparationTag(), [cellsOf, order, columns](const QList<Record> &records) {
            return std::shared_ptr<const void>(
                std::make_shared<const KeyedRows>(keyRows(makeRows(records, cellsOf), order, columns)));
        });
        m_preparation = &preparation;
    }

    // Whether a reload prepared this table's rows of this very list (see `prepareWith`).
    bool isPrepared(const QList<Record> &records) const { return preparedFor(records) != nullptr; }

    // The record shown in `row` (the latest one given, even if no visible cell changed);
    // nothing when `row` is out of range.
    std::optional<Record> recordAt(int row) const
    {
        const Row *found = rowAt(row);
        if (!found)
            return std::nullopt;
        return *static_cast<const Record *>(found->record.get());
    }

  protected:
    // One cell per column, in column order, from the record alone: it may run on a worker.
    using CellsOf = QList<Cell> (*)(const Record &record);

    ResourceTableModel(QStringList headers, CellsOf cellsOf, QObject *parent,
                       RowOrder order = RowOrder::AsGiven)
        : ResourceTableModelCore(std::move(headers), order, parent), m_cellsOf(cellsOf)
    {
    }

    static Row makeRow(const Record &record, CellsOf cellsOf)
    {
        Row row;
        row.id = record.id;
        row.cells = cellsOf(record);
        row.record = std::make_shared<const Record>(record);
        return row;
    }
    Row makeRow(const Record &record) const { return makeRow(record, m_cellsOf); }

    // Fills the cells that come from the model's own state rather than the record, on the main
    // thread, after the record's cells; none by default.
    virtual void completeRows(QList<Row> &rows) const { Q_UNUSED(rows); }

  private:
    // On a worker, when a reload prepares them.
    static QList<Row> makeRows(const QList<Record> &records, CellsOf cellsOf)
    {
        QList<Row> rows;
        rows.reserve(records.size());
        for (const Record &record : records)
            rows.append(makeRow(record, cellsOf));
        return rows;
    }

    // Tables with the same cells and order prepare the same rows.
    quintptr preparationTag() const
    {
        return (reinterpret_cast<quintptr>(m_cellsOf) << 1) | quintptr(rowOrder() == RowOrder::ByName);
    }

    std::shared_ptr<const void> preparedFor(const QList<Record> &records) const
    {
        return m_preparation ? m_preparation->preparedFor(records, preparationTag()) : nullptr;
    }

    CellsOf m_cellsOf;
    QPointer<ListPreparation<Record>> m_preparation;
};

} // namespace moorline
