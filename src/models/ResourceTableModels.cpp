#include "models/ResourceTableModels.h"

#include "state/containers/ContainersArea.h"

#include <QLocale>

namespace moorline {

ContainersTableModel::ContainersTableModel(QObject *parent, RowOrder order)
    : ResourceTableModel({tr("Name"), tr("Image"), tr("State"), tr("Auto-start"), tr("CPU"), tr("Memory"),
                          tr("Ports"), tr("ID")},
                         &ContainersTableModel::cellsOf, parent, order)
{
    Q_ASSERT(columnCount() == ColumnCount);
}

void ContainersTableModel::setUsage(const QHash<QString, ContainerUsage> &usage)
{
    if (usage == m_usage)
        return;
    m_usage = usage;
    refreshCells();
}

void ContainersTableModel::setAutoStartKeys(const QSet<QString> &keys)
{
    if (keys == m_autoStartKeys)
        return;
    m_autoStartKeys = keys;
    // One report for the column: the other cells stand as they are.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, AutoStartColumn), index(rowCount() - 1, AutoStartColumn),
                           {Qt::CheckStateRole, SortRole});
}

bool ContainersTableModel::startsWithApp(int row) const
{
    const Row *found = rowAt(row);
    return found && m_autoStartKeys.contains(
                        containerKey(*static_cast<const ContainerListItem *>(found->record.get())));
}

QVariant ContainersTableModel::data(const QModelIndex &index, int role) const
{
    if (index.column() != AutoStartColumn || role == IdRole)
        return ResourceTableModel::data(index, role);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::CheckStateRole:
        return startsWithApp(index.row()) ? Qt::Checked : Qt::Unchecked;
    case SortRole:
        return int(startsWithApp(index.row()));
    case Qt::ToolTipRole:
        return tr("Start when Moorline starts");
    default:
        return ResourceTableModel::data(index, role);
    }
}

QVariant ContainersTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == AutoStartColumn && role == Qt::ToolTipRole)
        return tr("Start when Moorline starts");
    return ResourceTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ContainersTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = ResourceTableModel::flags(index);
    if (index.isValid() && index.column() == AutoStartColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool ContainersTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != AutoStartColumn)
        return false;
    const std::optional<ContainerListItem> container = recordAt(index.row());
    if (!container)
        return false;
    Q_EMIT autoStartChangeRequested(*container, value.toInt() == Qt::Checked);
    return true;
}

// Unknown figures sort before every known one.
ResourceTableModelCore::Cell ContainersTableModel::cpuCell(const ContainerUsage &usage)
{
    return {cpuPercentText(usage.cpuPercent), usage.cpuPercent.value_or(-1.0)};
}

ResourceTableModelCore::Cell ContainersTableModel::memoryCell(const ContainerUsage &usage)
{
    return {memoryText(usage), usage.memoryUsedBytes ? double(*usage.memoryUsedBytes) : -1.0};
}

void ContainersTableModel::completeRows(QList<Row> &rows) const
{
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const auto usage = m_usage.constFind(std::as_const(rows)[index].id);
        const ContainerUsage known = usage == m_usage.constEnd() ? ContainerUsage() : *usage;
        Cell cpu = cpuCell(known);
        Cell memory = memoryCell(known);
        // Rows whose figures stand as they are stay shared with the list they came from.
        const QList<Cell> &cells = std::as_const(rows)[index].cells;
        if (cells[CpuColumn] == cpu && cells[MemoryColumn] == memory)
            continue;
        rows[index].cells[CpuColumn] = std::move(cpu);
        rows[index].cells[MemoryColumn] = std::move(memory);
    }
}

QList<ResourceTableModelCore::Cell> ContainersTableModel::cellsOf(const ContainerListItem &item)
{
    QList<Cell> cells(ColumnCount);
    cells[NameColumn] = item.name;
    cells[ImageColumn] = item.image;
    cells[StateColumn] = item.state;
    // The figures are filled on the main thread (completeRows); until then they are unknown.
    cells[CpuColumn] = cpuCell(ContainerUsage());
    cells[MemoryColumn] = memoryCell(ContainerUsage());
    cells[PortsColumn] = item.portsText();
    cells[IdColumn] = item.id;
    return cells;
}

ImagesTableModel::ImagesTableModel(QObject *parent)
    : ResourceTableModel({tr("Reference"), tr("Size"), tr("Digest")}, &ImagesTableModel::cellsOf, parent)
{
    Q_ASSERT(columnCount() == ColumnCount);
}

QList<ResourceTableModelCore::Cell> ImagesTableModel::cellsOf(const ImageListItem &item)
{
    QList<Cell> cells(ColumnCount);
    cells[ReferenceColumn] = item.reference;
    cells[SizeColumn] = Cell(item.size, byteCountOfText(item.size));
    cells[DigestColumn] = item.id;
    return cells;
}

VolumesTableModel::VolumesTableModel(QObject *parent)
    : ResourceTableModel({tr("Name"), tr("Driver")}, &VolumesTableModel::cellsOf, parent, RowOrder::ByName)
{
    Q_ASSERT(columnCount() == ColumnCount);
}

QList<ResourceTableModelCore::Cell> VolumesTableModel::cellsOf(const VolumeListItem &item)
{
    QList<Cell> cells(ColumnCount);
    cells[NameColumn] = item.name;
    cells[DriverColumn] = item.driver;
    return cells;
}

NetworksTableModel::NetworksTableModel(QObject *parent)
    : ResourceTableModel({tr("Name"), tr("Driver")}, &NetworksTableModel::cellsOf, parent)
{
    Q_ASSERT(columnCount() == ColumnCount);
}

QList<ResourceTableModelCore::Cell> NetworksTableModel::cellsOf(const NetworkListItem &item)
{
    QList<Cell> cells(ColumnCount);
    cells[NameColumn] = item.name;
    cells[DriverColumn] = item.driver;
    return cells;
}

SnapshotsTableModel::SnapshotsTableModel(QObject *parent)
    : ResourceTableModel({tr("Name"), tr("Image"), tr("Modified"), tr("Size")}, &SnapshotsTableModel::cellsOf,
                         parent)
{
    Q_ASSERT(columnCount() == ColumnCount);
}

QString SnapshotsTableModel::modifiedText(const QDateTime &modifiedAt, const QLocale &locale)
{
    // The locale's short date and time, with the year in full: a two-digit year would show
    // the placeholder date of a folder without one (year 1) as if it were 2001.
    QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    // That placeholder is a fixed UTC instant; in local time it could fall into year 0.
    const QDateTime shown = modifiedAt.date().year() > 1 ? modifiedAt.toLocalTime() : modifiedAt;
    return locale.toString(shown, format);
}

QList<ResourceTableModelCore::Cell> SnapshotsTableModel::cellsOf(const SnapshotItem &item)
{
    QList<Cell> cells(ColumnCount);
    cells[NameColumn] = item.name;
    cells[ImageColumn] = item.image;
    cells[ModifiedColumn] =
        Cell(modifiedText(item.modifiedAt, QLocale()), item.modifiedAt.toMSecsSinceEpoch());
    cells[SizeColumn] = Cell(item.size, byteCountOfText(item.size));
    return cells;
}

LogEntriesTableModel::LogEntriesTableModel(QObject *parent)
    : ResourceTableModel({tr("Time"), tr("Status"), tr("Command")}, &LogEntriesTableModel::cellsOf, parent)
{
    Q_ASSERT(columnCount() == ColumnCount);
}

QString LogEntriesTableModel::statusText(const LogStatus &status)
{
    switch (status.kind) {
    case LogStatus::Succeeded:
        return tr("OK");
    case LogStatus::Failed:
        return status.exitCode ? tr("Failed (exit %1)").arg(*status.exitCode) : tr("Failed");
    case LogStatus::Cancelled:
        return tr("Stopped");
    case LogStatus::TimedOut:
        return tr("Timed out");
    }
    return tr("Failed");
}

LogEntryRow LogEntriesTableModel::rowFor(const LogEntry &entry)
{
    return LogEntryRow{entry.id.toString(QUuid::WithoutBraces), entry};
}

void LogEntriesTableModel::setEntries(const QList<LogEntry> &entries)
{
    if (followEnds(entries))
        return;
    QList<LogEntryRow> rows;
    rows.reserve(entries.size());
    for (const LogEntry &entry : entries)
        rows.append(rowFor(entry));
    setRows(rows);
}

QUuid LogEntriesTableModel::entryIdAt(int row) const
{
    const Row *found = rowAt(row);
    return found ? static_cast<const LogEntryRow *>(found->record.get())->entry.id : QUuid();
}

bool LogEntriesTableModel::followEnds(const QList<LogEntry> &entries)
{
    const int shown = rowCount();
    if (shown == 0 || entries.isEmpty())
        return false;
    // The oldest rows dropped: none, or one at the cap.
    int dropped = 0;
    while (dropped < 2 && dropped < shown && entryIdAt(dropped) != entries.first().id)
        ++dropped;
    const int kept = shown - dropped;
    if (dropped == 2 || kept == 0 || kept > entries.size() || entries[kept - 1].id != entryIdAt(shown - 1))
        return false;
    removeFirstRows(dropped);
    replaceRow(kept - 1, makeRow(rowFor(entries[kept - 1]))); // amended, or the same again
    for (qsizetype i = kept; i < entries.size(); ++i)
        appendRow(makeRow(rowFor(entries[i])));
    return true;
}

QList<ResourceTableModelCore::Cell> LogEntriesTableModel::cellsOf(const LogEntryRow &row)
{
    QList<Cell> cells(ColumnCount);
    cells[TimeColumn] =
        Cell(QLocale().toString(row.entry.timestamp.time(), u"HH:mm:ss"), row.entry.timestamp);
    // One line: a line break inside a quoted word shows as a blank.
    QString command = row.entry.command;
    command.replace(u'\n', u' ');
    cells[CommandColumn] = command;
    cells[StatusColumn] = statusText(row.entry.status);
    return cells;
}

SearchResultsTableModel::SearchResultsTableModel(QObject *parent)
    : ResourceTableModel({tr("Image"), tr("Description"), tr("Stars"), tr("Pulls"), tr("Official")},
                         &SearchResultsTableModel::cellsOf, parent)
{
    Q_ASSERT(columnCount() == ColumnCount);
}

void SearchResultsTableModel::setResults(const QList<DockerHubRepository> &results)
{
    QList<SearchResultRow> rows;
    rows.reserve(results.size());
    for (const DockerHubRepository &repository : results)
        rows.append(SearchResultRow{repository.id(), repository});
    setRows(rows);
}

QList<ResourceTableModelCore::Cell> SearchResultsTableModel::cellsOf(const SearchResultRow &row)
{
    const qint64 stars = row.repository.star_count.value_or(0);
    const qint64 pulls = row.repository.pull_count.value_or(0);
    // Counts in the millions read in groups of three digits, also where the locale omits them.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    QString description = row.repository.description.value_or(QString());
    description.replace(u'\n', u' ');
    QList<Cell> cells(ColumnCount);
    cells[ImageColumn] = row.repository.shortName();
    cells[DescriptionColumn] = description;
    cells[StarsColumn] = Cell(locale.toString(stars), stars);
    cells[PullsColumn] = Cell(locale.toString(pulls), pulls);
    cells[OfficialColumn] = row.repository.is_official.value_or(false) ? tr("Yes") : tr("No");
    return cells;
}

} // namespace moorline
