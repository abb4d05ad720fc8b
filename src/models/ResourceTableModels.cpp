#include "models/ResourceTableModels.h"

#include <QLocale>

namespace moorline {

ContainersTableModel::ContainersTableModel(QObject *parent)
    : ResourceTableModel(
          {tr("Name"), tr("Image"), tr("State"), tr("CPU"), tr("Memory"), tr("Ports"), tr("ID")}, parent)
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

QList<ResourceTableModelCore::Cell> ContainersTableModel::cells(const ContainerListItem &item) const
{
    QList<Cell> cells(ColumnCount);
    cells[NameColumn] = item.name;
    cells[ImageColumn] = item.image;
    cells[StateColumn] = item.state;
    // Unknown figures sort before every known one.
    const auto usage = m_usage.constFind(item.id);
    const ContainerUsage known = usage == m_usage.constEnd() ? ContainerUsage() : *usage;
    cells[CpuColumn] = Cell(cpuPercentText(known.cpuPercent), known.cpuPercent.value_or(-1.0));
    cells[MemoryColumn] =
        Cell(memoryText(known), known.memoryUsedBytes ? double(*known.memoryUsedBytes) : -1.0);
    cells[PortsColumn] = item.portsText();
    cells[IdColumn] = item.id;
    return cells;
}

ImagesTableModel::ImagesTableModel(QObject *parent)
    : ResourceTableModel({tr("Reference"), tr("Size"), tr("Digest")}, parent)
{
    Q_ASSERT(columnCount() == ColumnCount);
}

QList<ResourceTableModelCore::Cell> ImagesTableModel::cells(const ImageListItem &item) const
{
    QList<Cell> cells(ColumnCount);
    cells[ReferenceColumn] = item.reference;
    cells[SizeColumn] = Cell(item.size, byteCountOfText(item.size));
    cells[DigestColumn] = item.id;
    return cells;
}

VolumesTableModel::VolumesTableModel(QObject *parent) : ResourceTableModel({tr("Name"), tr("Driver")}, parent)
{
    Q_ASSERT(columnCount() == ColumnCount);
}

QList<ResourceTableModelCore::Cell> VolumesTableModel::cells(const VolumeListItem &item) const
{
    QList<Cell> cells(ColumnCount);
    cells[NameColumn] = item.name;
    cells[DriverColumn] = item.driver;
    return cells;
}

NetworksTableModel::NetworksTableModel(QObject *parent)
    : ResourceTableModel({tr("Name"), tr("Driver")}, parent)
{
    Q_ASSERT(columnCount() == ColumnCount);
}

QList<ResourceTableModelCore::Cell> NetworksTableModel::cells(const NetworkListItem &item) const
{
    QList<Cell> cells(ColumnCount);
    cells[NameColumn] = item.name;
    cells[DriverColumn] = item.driver;
    return cells;
}

SnapshotsTableModel::SnapshotsTableModel(QObject *parent)
    : ResourceTableModel({tr("Name"), tr("Modified"), tr("Size")}, parent)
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

QList<ResourceTableModelCore::Cell> SnapshotsTableModel::cells(const SnapshotItem &item) const
{
    QList<Cell> cells(ColumnCount);
    cells[NameColumn] = item.name;
    cells[ModifiedColumn] =
        Cell(modifiedText(item.modifiedAt, QLocale()), item.modifiedAt.toMSecsSinceEpoch());
    cells[SizeColumn] = Cell(item.size, byteCountOfText(item.size));
    return cells;
}

LogEntriesTableModel::LogEntriesTableModel(QObject *parent)
    : ResourceTableModel({tr("Time"), tr("Command")}, parent)
{
    Q_ASSERT(columnCount() == ColumnCount);
}

void LogEntriesTableModel::setEntries(const QList<LogEntry> &entries)
{
    QList<LogEntryRow> rows;
    rows.reserve(entries.size());
    for (const LogEntry &entry : entries)
        rows.append(LogEntryRow{entry.id.toString(QUuid::WithoutBraces), entry});
    setRows(rows);
}

QList<ResourceTableModelCore::Cell> LogEntriesTableModel::cells(const LogEntryRow &row) const
{
    QList<Cell> cells(ColumnCount);
    cells[TimeColumn] =
        Cell(QLocale().toString(row.entry.timestamp.time(), u"HH:mm:ss"), row.entry.timestamp);
    // One line: the command as typed, without line breaks.
    QString command = row.entry.command;
    command.replace(u'\n', u' ');
    cells[CommandColumn] = command;
    return cells;
}

SearchResultsTableModel::SearchResultsTableModel(QObject *parent)
    : ResourceTableModel({tr("Image"), tr("Stars"), tr("Pulls"), tr("Official")}, parent)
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

QList<ResourceTableModelCore::Cell> SearchResultsTableModel::cells(const SearchResultRow &row) const
{
    const qint64 stars = row.repository.star_count.value_or(0);
    const qint64 pulls = row.repository.pull_count.value_or(0);
    QList<Cell> cells(ColumnCount);
    cells[ImageColumn] = row.id;
    cells[StarsColumn] = Cell(QString::number(stars), stars);
    cells[PullsColumn] = Cell(QString::number(pulls), pulls);
    cells[OfficialColumn] = row.repository.is_official.value_or(false) ? tr("Yes") : tr("No");
    return cells;
}

} // namespace moorline
