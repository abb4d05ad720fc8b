#pragma once

#include "models/ResourceTableModel.h"
#include "records/ImageSearchRecords.h"
#include "records/ListRecords.h"
#include "records/SnapshotItem.h"
#include "state/stats/ResourceUse.h"
#include "state/window/LogEntry.h"

namespace moorline {

// The containers with their live CPU and memory use ("—" until known), which sort by value,
// and a check box per container: whether it is started when the app starts.
class ContainersTableModel : public ResourceTableModel<ContainerListItem> {
    Q_OBJECT

  public:
    enum Column {
        NameColumn,
        ImageColumn,
        StateColumn,
        AutoStartColumn,
        CpuColumn,
        MemoryColumn,
        PortsColumn,
        IdColumn,
        ColumnCount
    };
    enum Role { IdRole = ResourceTableModelCore::IdRole, SortRole = ResourceTableModelCore::SortRole };

    // By name: the tool lists its containers in no fixed order.
    explicit ContainersTableModel(QObject *parent = nullptr, RowOrder order = RowOrder::ByName);

    // The usage per container id; rows whose figures changed are reported.
    void setUsage(const QHash<QString, ContainerUsage> &usage);
    // The keys (see containerKey) of the containers started when the app starts: their
    // check boxes are ticked.
    void setAutoStartKeys(const QSet<QString> &keys);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A check box the user ticks or clears is asked of the owner (autoStartChangeRequested);
    // it shows the new state once setAutoStartKeys gives it.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

  Q_SIGNALS:
    void autoStartChangeRequested(const moorline::ContainerListItem &container, bool start);

  protected:
    void completeRows(QList<Row> &rows) const override;

  private:
    static QList<Cell> cellsOf(const ContainerListItem &item);
    static Cell cpuCell(const ContainerUsage &usage);
    static Cell memoryCell(const ContainerUsage &usage);

    // Whether the container in `row` is among the auto-start keys.
    bool startsWithApp(int row) const;

    QHash<QString, ContainerUsage> m_usage;
    QSet<QString> m_autoStartKeys;
};

class ImagesTableModel : public ResourceTableModel<ImageListItem> {
    Q_OBJECT

  public:
    // The digest column shows the image's id.
    enum Column { ReferenceColumn, SizeColumn, DigestColumn, ColumnCount };
    // SortRole gives the size column in bytes (-1 when the text is no size).
    enum Role { IdRole = ResourceTableModelCore::IdRole, SortRole = ResourceTableModelCore::SortRole };

    explicit ImagesTableModel(QObject *parent = nullptr);

  private:
    static QList<Cell> cellsOf(const ImageListItem &item);
};

class VolumesTableModel : public ResourceTableModel<VolumeListItem> {
    Q_OBJECT

  public:
    enum Column { NameColumn, DriverColumn, ColumnCount };
    enum Role { IdRole = ResourceTableModelCore::IdRole, SortRole = ResourceTableModelCore::SortRole };

    explicit VolumesTableModel(QObject *parent = nullptr);

  private:
    static QList<Cell> cellsOf(const VolumeListItem &item);
};

class NetworksTableModel : public ResourceTableModel<NetworkListItem> {
    Q_OBJECT

  public:
    enum Column { NameColumn, DriverColumn, ColumnCount };
    enum Role { IdRole = ResourceTableModelCore::IdRole, SortRole = ResourceTableModelCore::SortRole };

    explicit NetworksTableModel(QObject *parent = nullptr);

  private:
    static QList<Cell> cellsOf(const NetworkListItem &item);
};

// The snapshot folders. "Image" is the image the tool's data names; "Modified" shows the
// time in the user's locale and sorts by time; "Size" sorts by bytes, the placeholder of a size
// not yet measured first.
class SnapshotsTableModel : public ResourceTableModel<SnapshotItem> {
    Q_OBJECT

  public:
    enum Column { NameColumn, ImageColumn, ModifiedColumn, SizeColumn, ColumnCount };
    enum Role { IdRole = ResourceTableModelCore::IdRole, SortRole = ResourceTableModelCore::SortRole };

    explicit SnapshotsTableModel(QObject *parent = nullptr);

    // A modification time as the "Modified" column shows it, in the given locale.
    static QString modifiedText(const QDateTime &modifiedAt, const QLocale &locale);

  private:
    static QList<Cell> cellsOf(const SnapshotItem &item);
};

// One command-log entry as a table row; the id is the entry's.
struct LogEntryRow {
    QString id;
    LogEntry entry;
};

class LogEntriesTableModel : public ResourceTableModel<LogEntryRow> {
    Q_OBJECT

  public:
    enum Column { TimeColumn, StatusColumn, CommandColumn, ColumnCount };

    explicit LogEntriesTableModel(QObject *parent = nullptr);

    // How a step ended as the "Status" column says it: "OK", "Failed (exit 1)", "Failed",
    // "Stopped" (cancelled) or "Timed out".
    static QString statusText(const LogStatus &status);

    // Shows the log. The console's log changes only at its ends (an entry appended, the oldest
    // dropped at the cap, the last one amended); such a change touches only the rows it concerns.
    void setEntries(const QList<LogEntry> &entries);

  private:
    static QList<Cell> cellsOf(const LogEntryRow &row);
    // Applies `entries` as a change at the ends of the rows shown; false when it is none.
    bool followEnds(const QList<LogEntry> &entries);
    QUuid entryIdAt(int row) const;
    static LogEntryRow rowFor(const LogEntry &entry);
};

// One repository of an image search as a table row; the id is the repository's pull name.
struct SearchResultRow {
    QString id;
    DockerHubRepository repository;
};

class SearchResultsTableModel : public ResourceTableModel<SearchResultRow> {
    Q_OBJECT

  public:
    // The image by the name users type ("redis"; the row's id stays "library/redis").
    enum Column { ImageColumn, DescriptionColumn, StarsColumn, PullsColumn, OfficialColumn, ColumnCount };

    explicit SearchResultsTableModel(QObject *parent = nullptr);

    void setResults(const QList<DockerHubRepository> &results);

  private:
    static QList<Cell> cellsOf(const SearchResultRow &row);
};

} // namespace moorline
