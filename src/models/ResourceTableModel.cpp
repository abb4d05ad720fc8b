#include "models/ResourceTableModel.h"

#include "state/window/ReleaseThread.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <utility>

namespace moorline {

namespace {

// Beyond this many rows to move, the rows take their new order in one layout change. Views and
// the sort proxy answer each single move by going over every row, and the tool's lists come
// back in an order that changes from call to call: a thousand moves would hold the window.
constexpr qsizetype maxSingleMoves = 8;

// Marks one longest strictly increasing subsequence of `values`.
QList<bool> longestIncreasingRun(const QList<qsizetype> &values)
{
    QList<qsizetype> tails; // tails[k]: index of the smallest last value of a run of length k + 1
    QList<qsizetype> previous(values.size(), -1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const auto position =
            std::lower_bound(tails.cbegin(), tails.cend(), values[i],
                             [&](qsizetype index, qsizetype value) { return values[index] < value; }) -
            tails.cbegin();
        if (position > 0)
            previous[i] = tails[position - 1];
        if (position == tails.size())
            tails.append(i);
        else
            tails[position] = i;
    }
    QList<bool> marked(values.size(), false);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous[i])
        marked[i] = true;
    return marked;
}

} // namespace

ResourceTableModelCore::ResourceTableModelCore(QStringList headers, RowOrder order, QObject *parent)
    : QAbstractTableModel(parent), m_headers(std::move(headers)), m_order(order)
{
}

ResourceTableModelCore::KeyedRows ResourceTableModelCore::keyRows(QList<Row> rows, RowOrder order,
                                                                  qsizetype columns)
{
    if (order == RowOrder::ByName) {
        const auto before = [](const Row &a, const Row &b) {
            const QString &nameA = a.cells.isEmpty() ? a.id : a.cells.constFirst().text;
            const QString &nameB = b.cells.isEmpty() ? b.id : b.cells.constFirst().text;
            if (const int caseAside = QString::compare(nameA, nameB, Qt::CaseInsensitive))
                return caseAside < 0;
            if (const int exact = QString::compare(nameA, nameB))
                return exact < 0;
            return a.id < b.id;
        };
        if (!std::is_sorted(rows.cbegin(), rows.cend(), before))
            std::stable_sort(rows.begin(), rows.end(), before);
    }
    QHash<QString, int> seen;
    seen.reserve(rows.size());
    RowPositions positions;
    positions.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].cells.size() != columns)
            rows[i].cells.resize(columns); // a short row shows empty cells
        rows[i].occurrence = seen[rows[i].id]++;
        positions.insert(keyOf(rows[i]), i);
    }
    return {std::move(rows), std::move(positions)};
}

int ResourceTableModelCore::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResourceTableModelCore::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ResourceTableModelCore::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    if (role == IdRole)
        return row.id;
    if (index.column() >= row.cells.size())
        return {};
    const Cell &cell = row.cells[index.column()];
    if (role == Qt::DisplayRole)
        return cell.text;
    if (role == SortRole)
        return cell.sortKey.isValid() ? cell.sortKey : QVariant(cell.text);
    return {};
}

QVariant ResourceTableModelCore::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section >= 0 && section < m_headers.size() ? QVariant(m_headers[section]) : QVariant();
    return QAbstractTableModel::headerData(section, orientation, role);
}

int ResourceTableModelCore::rowOf(const QString &id) const
{
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].id == id)
            return int(row);
    }
    return -1;
}

int ResourceTableModelCore::rowOf(const QString &id, int occurrence) const
{
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].id == id && m_rows[row].occurrence == occurrence)
            return int(row);
    }
    return -1;
}

int ResourceTableModelCore::occurrenceAt(int row) const
{
    const Row *found = rowAt(row);
    return found ? found->occurrence : -1;
}

void ResourceTableModelCore::setOutOfDate(bool outOfDate)
{
    if (outOfDate == m_outOfDate)
        return;
    m_outOfDate = outOfDate;
    Q_EMIT outOfDateChanged();
}

const ResourceTableModelCore::Row *ResourceTableModelCore::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

void ResourceTableModelCore::mergeRows(QList<Row> rows)
{
    mergeRows(keyRows(std::move(rows), m_order, m_headers.size()));
}

void ResourceTableModelCore::mergeRows(KeyedRows keyed)
{
    QList<Row> &rows = keyed.rows;
    QList<qsizetype> targets = targetsOfCurrentRows(keyed.positions);
    QList<Row> letGo;
    removeRowsNotIn(targets, letGo);
    const QList<bool> existed = moveKeptRowsIntoOrder(rows, std::move(targets));
    insertNewRows(rows, existed);
    updateKeptRows(rows, existed);
    letGo.append(std::move(rows));
    releaseInBackground(std::move(letGo));
}

void ResourceTableModelCore::appendRow(Row row)
{
    Q_ASSERT(rowOf(row.id) < 0 && m_order == RowOrder::AsGiven);
    if (row.cells.size() != m_headers.size())
        row.cells.resize(m_headers.size());
    row.occurrence = 0;
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(std::move(row));
    endInsertRows();
}

void ResourceTableModelCore::removeFirstRows(int count)
{
    count = std::min(count, int(m_rows.size()));
    if (count <= 0)
        return;
    beginRemoveRows({}, 0, count - 1);
    m_rows.remove(0, count); // drops the front of the list's storage, without moving the rest
    endRemoveRows();
}

void ResourceTableModelCore::replaceRow(int row, Row replacement)
{
    if (row < 0 || row >= m_rows.size())
        return;
    Row &current = m_rows[row];
    Q_ASSERT(current.id == replacement.id);
    if (replacement.cells.size() != m_headers.size())
        replacement.cells.resize(m_headers.size());
    current.record = std::move(replacement.record);
    if (current.cells == replacement.cells)
        return;
    current.cells = std::move(replacement.cells);
    Q_EMIT dataChanged(index(row, 0), index(row, int(m_headers.size()) - 1));
}

QList<qsizetype> ResourceTableModelCore::targetsOfCurrentRows(const RowPositions &targetOf) const
{
    QList<qsizetype> targets;
    targets.reserve(m_rows.size());
    for (const Row &row : m_rows)
        targets.append(targetOf.value(keyOf(row), -1));
    return targets;
}

void ResourceTableModelCore::removeRowsNotIn(QList<qsizetype> &targets, QList<Row> &letGo)
{
    letGo.reserve(std::count(targets.cbegin(), targets.cend(), qsizetype(-1)));
    // One signal per run of adjacent rows, from the bottom up.
    for (qsizetype last = m_rows.size() - 1; last >= 0;) {
        if (targets[last] >= 0) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && targets[first - 1] < 0)
            --first;
        beginRemoveRows({}, int(first), int(last));
        for (qsizetype i = first; i <= last; ++i)
            letGo.append(std::move(m_rows[i]));
        m_rows.remove(first, last - first + 1);
        targets.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
}

QList<bool> ResourceTableModelCore::moveKeptRowsIntoOrder(const QList<Row> &rows, QList<qsizetype> targets)
{
    // The rows keep their places along a longest run already in the new order; each other row
    // moves once, in the new order, to just after the nearest kept or moved row before it.
    QList<bool> existed(rows.size(), false);
    for (const qsizetype target : std::as_const(targets))
        existed[target] = true;
    const QList<bool> stays = longestIncreasingRun(targets);
    QList<qsizetype> moving;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (!stays[i])
            moving.append(targets[i]);
    }
    if (moving.size() > maxSingleMoves) {
        reorderRows(targets);
        return existed;
    }
    std::sort(moving.begin(), moving.end());
    std::sort(targets.begin(), targets.end());
    const auto currentRowOf = [&](qsizetype target) {
        const RowKey key = keyOf(rows[target]);
        for (qsizetype row = 0; row < m_rows.size(); ++row) {
            if (keyOf(m_rows[row]) == key)
                return row;
        }
        Q_UNREACHABLE();
        return qsizetype(-1);
    };
    for (const qsizetype target : std::as_const(moving)) {
        const auto before = std::lower_bound(targets.cbegin(), targets.cend(), target);
        const qsizetype from = currentRowOf(target);
        qsizetype to = before == targets.cbegin() ? 0 : currentRowOf(*(before - 1)) + 1;
        if (to > from)
            --to; // the row's own place frees up above
        if (to == from)
            continue;
        beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
        m_rows.move(from, to);
        endMoveRows();
    }
    return existed;
}

void ResourceTableModelCore::reorderRows(const QList<qsizetype> &targets)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<qsizetype> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return targets[a] < targets[b]; });
    QList<int> newRowOf(m_rows.size());
    QList<Row> reordered;
    reordered.reserve(m_rows.size());
    for (const qsizetype from : std::as_const(order)) {
        newRowOf[from] = int(reordered.size());
        reordered.append(std::move(m_rows[from]));
    }
    m_rows = std::move(reordered);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(this->index(newRowOf[index.row()], index.column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResourceTableModelCore::insertNewRows(QList<Row> &rows, const QList<bool> &existed)
{
    if (m_rows.isEmpty() && !rows.isEmpty()) {
        // Every row is new (a first load, or a list with nothing in common with the last one).
        beginInsertRows({}, 0, int(rows.size() - 1));
        m_rows = std::exchange(rows, {});
        endInsertRows();
        return;
    }
    // The rows already there stand in the new order; new rows go in between, one signal per run.
    for (qsizetype first = 0; first < rows.size();) {
        if (existed[first]) {
            Q_ASSERT(keyOf(m_rows[first]) == keyOf(rows[first]));
            ++first;
            continue;
        }
        qsizetype end = first + 1;
        while (end < rows.size() && !existed[end])
            ++end;
        beginInsertRows({}, int(first), int(end - 1));
        m_rows.insert(first, end - first, Row());
        for (qsizetype i = first; i < end; ++i)
            m_rows[i] = std::move(rows[i]);
        endInsertRows();
        first = end;
    }
}

void ResourceTableModelCore::updateKeptRows(QList<Row> &rows, const QList<bool> &existed)
{
    // Rows that were there take the new record quietly; the cells that changed are reported, one
    // signal per run of adjacent changed rows (spanning the columns that changed in any of them).
    qsizetype runFirst = -1;
    qsizetype runLast = -1;
    qsizetype firstColumn = 0;
    qsizetype lastColumn = 0;
    const auto reportRun = [&] {
        if (runFirst >= 0)
            Q_EMIT dataChanged(index(int(runFirst), int(firstColumn)), index(int(runLast), int(lastColumn)));
        runFirst = -1;
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!existed[i])
            continue;
        Row &row = m_rows[i];
        std::swap(row.record, rows[i].record); // the old record goes with the rows let go
        if (row.cells == rows[i].cells)
            continue;
        qsizetype first = 0;
        while (row.cells[first] == rows[i].cells[first])
            ++first;
        qsizetype last = row.cells.size() - 1;
        while (row.cells[last] == rows[i].cells[last])
            --last;
        std::swap(row.cells, rows[i].cells);
        if (runFirst >= 0 && runLast == i - 1) {
            firstColumn = std::min(firstColumn, first);
            lastColumn = std::max(lastColumn, last);
        } else {
            reportRun();
            runFirst = i;
            firstColumn = first;
            lastColumn = last;
        }
        runLast = i;
    }
    reportRun();
}

} // namespace moorline
