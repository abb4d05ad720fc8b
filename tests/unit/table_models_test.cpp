#include "models/ResourceTableModels.h"
#include "state/window/Clock.h"
#include "state/window/CommandConsole.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QHash>
#include <QItemSelectionModel>
#include <QMetaMethod>
#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

using Tester = QAbstractItemModelTester;

// A container from "id[:state][@hostPort]" (state "running", host port 8080 unless given). Every
// build gets new port-mapping ids and a new raw object, as a refresh does.
ContainerListItem container(const QString &token)
{
    static int builds = 0;
    ContainerListItem item;
    const QString withoutPort = token.section(u'@', 0, 0);
    item.id = withoutPort.section(u':', 0, 0);
    item.name = u"name-"_s + item.id;
    item.image = u"alpine"_s;
    item.state = withoutPort.contains(u':') ? withoutPort.section(u':', 1) : u"running"_s;
    ContainerPortMapping port;
    port.hostPort = token.contains(u'@') ? token.section(u'@', 1) : u"8080"_s;
    port.containerPort = u"80"_s;
    item.ports = {port};
    item.raw = JSONObject{{u"build"_s, ++builds}};
    return item;
}

QList<ContainerListItem> containers(const QString &tokens)
{
    QList<ContainerListItem> items;
    for (const QString &token : tokens.split(u' ', Qt::SkipEmptyParts))
        items.append(container(token));
    return items;
}

QStringList texts(const QAbstractItemModel &model, int row)
{
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column)
        cells.append(model.index(row, column).data().toString());
    return cells;
}

// The row's id and how many rows above share it: what identifies a row across refreshes.
QString keyAt(const QAbstractItemModel &model, int row)
{
    const QString id = model.index(row, 0).data(ResourceTableModelCore::IdRole).toString();
    int occurrence = 0;
    for (int above = 0; above < row; ++above)
        occurrence += model.index(above, 0).data(ResourceTableModelCore::IdRole).toString() == id;
    return id + u'#' + QString::number(occurrence);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Spies on every signal a QAbstractItemModel declares.
class ModelSignals {
  public:
    explicit ModelSignals(const QAbstractItemModel &model)
    {
        const QMetaObject &meta = QAbstractItemModel::staticMetaObject;
        for (int i = QObject::staticMetaObject.methodCount(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                m_spies.push_back(std::make_unique<QSignalSpy>(&model, meta.method(i)));
        }
    }
    QStringList emitted() const
    {
        QStringList names;
        for (const auto &spy : m_spies) {
            if (!spy->isEmpty())
                names.append(QString::fromLatin1(spy->signal()) + u" x"_s + QString::number(spy->size()));
        }
        return names;
    }

  private:
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

// `list` in the order a table of `order` shows it: by name, case aside first, then by id; rows
// that compare equal stay in the list's order.
QList<ContainerListItem> inTableOrder(QList<ContainerListItem> list, ResourceTableModelCore::RowOrder order)
{
    if (order == ResourceTableModelCore::RowOrder::ByName) {
        std::stable_sort(list.begin(), list.end(),
                         [](const ContainerListItem &a, const ContainerListItem &b) {
                             return std::tuple(a.name.toLower(), a.name, a.id) <
                                    std::tuple(b.name.toLower(), b.name, b.id);
                         });
    }
    return list;
}

// Sets `given` and checks what a view relies on: the rows are the list in the table's order; rows that
// stayed keep their persistent indexes; exactly the rows whose shown cells changed get one
// `dataChanged` covering those cells; an unchanged list emits nothing. `expectedChanged` (keys
// "id#occurrence") checks that a case changes what it claims to.
void setAndCheck(ContainersTableModel &model, const QList<ContainerListItem> &given,
                 const std::optional<QStringList> &expectedChanged = std::nullopt)
{
    const QList<ContainerListItem> list = inTableOrder(given, model.rowOrder());
    QStringList keysBefore;
    QHash<QString, QStringList> textsBefore;
    QList<QPair<QPersistentModelIndex, QString>> persistent;
    for (int row = 0; row < model.rowCount(); ++row) {
        keysBefore.append(keyAt(model, row));
        textsBefore.insert(keyAt(model, row), texts(model, row));
        persistent.append({model.index(row, 0), keyAt(model, row)});
    }

    struct Change {
        QString key;
        int firstColumn;
        int lastColumn;
    };
    QList<Change> changes;
    QObject receiver;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &receiver,
                     [&](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                         for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                             changes.append({keyAt(model, row), topLeft.column(), bottomRight.column()});
                     });
    const ModelSignals emitted(model);

    model.setRows(given);

    ASSERT_EQ(model.rowCount(), list.size());
    QStringList keysAfter;
    QStringList changedKeys;
    for (int row = 0; row < list.size(); ++row) {
        const ContainerListItem &item = list[row];
        EXPECT_EQ(texts(model, row), (QStringList{item.name, item.image, item.state, QString(), u"\u2014"_s,
                                                  u"\u2014"_s, item.portsText(), item.id}))
            << "row " << row;
        const QString key = keyAt(model, row);
        EXPECT_EQ(model.index(row, 0).data(ContainersTableModel::IdRole).toString(), item.id);
        keysAfter.append(key);
        const auto before = textsBefore.constFind(key);
        if (before == textsBefore.cend() || *before == texts(model, row))
            continue;
        changedKeys.append(key);
        for (const Change &change : std::as_const(changes)) {
            if (change.key != key)
                continue;
            for (int column = 0; column < model.columnCount(); ++column) {
                if (before->at(column) != texts(model, row).at(column)) {
                    EXPECT_TRUE(change.firstColumn <= column && column <= change.lastColumn)
                        << "dataChanged for " << key.toStdString() << " leaves out column " << column;
                }
            }
        }
    }

    QStringList signalledKeys;
    for (const Change &change : std::as_const(changes))
        signalledKeys.append(change.key);
    EXPECT_EQ(sorted(signalledKeys), sorted(changedKeys)) << "rows with dataChanged vs rows that changed";
    if (expectedChanged) {
        EXPECT_EQ(sorted(changedKeys), sorted(*expectedChanged));
    }
    if (keysAfter == keysBefore && changedKeys.isEmpty()) {
        EXPECT_EQ(emitted.emitted(), QStringList()) << "an unchanged list emits nothing";
    }
    EXPECT_FALSE(emitted.emitted().join(u' ').contains(u"modelReset"_s));

    for (const auto &[index, key] : std::as_const(persistent)) {
        if (!keysAfter.contains(key)) {
            EXPECT_FALSE(index.isValid())
                << "the row of " << key.toStdString() << " left, its index must too";
            continue;
        }
        ASSERT_TRUE(index.isValid()) << "the index on " << key.toStdString() << " was lost";
        EXPECT_EQ(keyAt(model, index.row()), key)
            << "the index on " << key.toStdString() << " moved to another row";
    }
}

} // namespace

TEST(ResourceTableModel, MergesByIdKeepingOrderIndexesAndQuiet)
{
    struct Case {
        const char *name;
        QString before;
        QString after;
        QStringList changed;                     // keys "id#occurrence" whose shown cells change
        std::optional<int> moves = std::nullopt; // row moves the refresh may take, when it matters
    };
    const Case cases[] = {
        {"first load", u""_s, u"a b c"_s, {}},
        {"insert at front", u"a b c"_s, u"x a b c"_s, {}},
        {"insert in the middle", u"a b c"_s, u"a x b c"_s, {}},
        {"insert at end", u"a b c"_s, u"a b c x"_s, {}},
        {"insert in several places", u"a b c"_s, u"x a y b c z"_s, {}},
        {"remove front", u"a b c"_s, u"b c"_s, {}},
        {"remove middle", u"a b c"_s, u"a c"_s, {}},
        {"remove end", u"a b c"_s, u"a b"_s, {}},
        {"remove in several places", u"a b c d e"_s, u"b d"_s, {}},
        {"all removed", u"a b c"_s, u""_s, {}},
        {"swap two", u"a b c"_s, u"a c b"_s, {}, 1},
        {"reverse", u"a b c d"_s, u"d c b a"_s, {}, 3},
        {"first to end", u"a b c d"_s, u"b c d a"_s, {}, 1},
        {"last to front", u"a b c d"_s, u"d a b c"_s, {}, 1},
        {"reorder, insert and remove at once", u"a b c d e"_s, u"e x c a"_s, {}},
        {"many rows reordered, with changes and new rows",
         u"a b c d e f g h i j k l"_s,
         u"l k j x i h:stopped g f e d c b a@9090"_s,
         {u"h#0"_s, u"a#0"_s},
         0},
        {"one field changes", u"a b c"_s, u"a b:stopped c"_s, {u"b#0"_s}},
        {"ports change", u"a b"_s, u"a@9090 b"_s, {u"a#0"_s}},
        {"two fields change", u"a b"_s, u"a b:stopped@9090"_s, {u"b#0"_s}},
        {"a row changes as it moves", u"a b c"_s, u"c:stopped a b"_s, {u"c#0"_s}},
        {"a duplicate id arrives", u"a b"_s, u"a b a"_s, {}},
        {"a duplicate id leaves", u"a b a"_s, u"a b"_s, {}},
        {"duplicates reordered", u"a b a"_s, u"a a b"_s, {}},
        {"duplicates trade contents", u"a:up a:down"_s, u"a:down a:up"_s, {u"a#0"_s, u"a#1"_s}},
        {"same list again", u"a b a c"_s, u"a b a c"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContainersTableModel model(nullptr, ContainersTableModel::RowOrder::AsGiven);
        Tester tester(&model, Tester::FailureReportingMode::Fatal);
        setAndCheck(model, containers(c.before));
        const QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        setAndCheck(model, containers(c.after), c.changed);
        if (c.moves) {
            EXPECT_EQ(moved.size(), *c.moves); // each row that leaves the longest kept run moves once
        }

        // Rebuilt records (new port ids, new raw objects) that show the same are no change.
        const ModelSignals emitted(model);
        model.setRows(containers(c.after));
        EXPECT_EQ(emitted.emitted(), QStringList());
    }
}

// Random lists, with duplicates and changing states and ports, one after the other, in a table of
// the list's order and in one by name: short lists over a few ids (rows move one by one) and long
// ones over many (many rows move at once).
TEST(ResourceTableModel, MergesRandomListSequences)
{
    const quint32 seed = 20240611;
    using Order = ContainersTableModel::RowOrder;
    struct Run {
        Order order;
        int idCount;
        int maxLength;
    };
    for (const auto &[order, idCount, maxLength] : {Run{Order::AsGiven, 6, 9}, Run{Order::AsGiven, 30, 40},
                                                    Run{Order::ByName, 6, 9}, Run{Order::ByName, 30, 40}}) {
        QRandomGenerator random(seed);
        QStringList ids;
        for (int i = 0; i < idCount; ++i)
            ids.append(u"c%1"_s.arg(i));
        ContainersTableModel model(nullptr, order);
        Tester tester(&model, Tester::FailureReportingMode::Fatal);
        for (int step = 0; step < 400; ++step) {
            QStringList tokens;
            const int length = random.bounded(maxLength);
            for (int i = 0; i < length; ++i) {
                QString token = ids[random.bounded(ids.size())];
                if (random.bounded(4) == 0)
                    token += u":stopped"_s;
                if (random.bounded(4) == 0)
                    token += u"@9090"_s;
                tokens.append(token);
            }
            const QString list = tokens.join(u' ');
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << ", " << idCount << " ids, step " << step
                         << (order == Order::ByName ? ", by name" : "") << ": " << list.toStdString());
            setAndCheck(model, containers(list));
            if (testing::Test::HasFailure())
                return;
        }
    }
}

// The tool gives its containers in an order that changes from call to call: the table shows
// them by name, so rows keep their places and a list that is only shuffled changes nothing.
TEST(ResourceTableModel, ByNameRowsKeepTheirPlacesWhateverTheListsOrder)
{
    ContainersTableModel model;
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    const auto names = [&model] {
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown.append(model.index(row, ContainersTableModel::NameColumn).data().toString());
        return shown;
    };
    auto list = containers(u"c B a"_s);
    list[1].name = u"Name-b"_s; // case aside first
    model.setRows(list);
    EXPECT_EQ(names(), (QStringList{u"name-a"_s, u"Name-b"_s, u"name-c"_s}));

    {
        const ModelSignals emitted(model);
        model.setRows({list[2], list[0], list[1]});
        EXPECT_EQ(emitted.emitted(), QStringList()) << "the same containers in another order";
    }
    const ModelSignals emitted(model);
    model.setRows(containers(u"d a c:stopped"_s));
    EXPECT_EQ(names(), (QStringList{u"name-a"_s, u"name-c"_s, u"name-d"_s}));
    for (const QString &signal : emitted.emitted())
        EXPECT_FALSE(signal.contains(u"Moved"_s) || signal.contains(u"layout"_s)) << signal.toStdString();
}

// Rows of equal names stand in id order, whatever the list's order, and each is found by its id.
TEST(ResourceTableModel, ByNameEqualNamesStandInIdOrder)
{
    for (const QString &given : {u"b a c"_s, u"c b a"_s}) {
        SCOPED_TRACE(given.toStdString());
        ContainersTableModel model;
        Tester tester(&model, Tester::FailureReportingMode::Fatal);
        QList<ContainerListItem> list = containers(given);
        for (ContainerListItem &item : list)
            item.name = u"web"_s;
        model.setRows(list);
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.append(model.index(row, 0).data(ResourceTableModelCore::IdRole).toString());
        EXPECT_EQ(ids, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
        EXPECT_EQ(model.rowOf(ids[1], 0), 1);
        EXPECT_EQ(model.occurrenceAt(1), 0);
    }
}

TEST(ResourceTableModel, SelectionFollowsItsRowThroughARefresh)
{
    ContainersTableModel model(nullptr, ContainersTableModel::RowOrder::AsGiven);
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    QItemSelectionModel selection(&model);
    model.setRows(containers(u"a b c d"_s));
    selection.setCurrentIndex(model.index(model.rowOf(u"c"_s), 0),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    model.setRows(containers(u"x d c:stopped y"_s));

    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows().first().data(ContainersTableModel::IdRole), u"c"_s);
    EXPECT_EQ(selection.currentIndex().data(ContainersTableModel::IdRole), u"c"_s);
    EXPECT_EQ(selection.currentIndex().row(), 2);
}

TEST(ResourceTableModel, RecordAtGivesTheLatestRecordEvenWithoutVisibleChange)
{
    ContainersTableModel model;
    model.setRows(containers(u"a b"_s));
    const QList<ContainerListItem> refreshed = containers(u"a b"_s);
    model.setRows(refreshed);
    const std::optional<ContainerListItem> second = model.recordAt(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, refreshed[1]); // same raw object and port-mapping ids as the refresh
}

namespace {

template <typename Model, typename Record>
void expectTable(const QList<Record> &records, const QStringList &headers, const QList<QStringList> &rows)
{
    Model model;
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    model.setRows(records);
    ASSERT_EQ(model.columnCount(), Model::ColumnCount);
    QStringList shownHeaders;
    for (int column = 0; column < model.columnCount(); ++column)
        shownHeaders.append(model.headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(shownHeaders, headers);
    ASSERT_EQ(model.rowCount(), rows.size());
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(texts(model, row), rows[row]);
        EXPECT_EQ(model.index(row, Model::ColumnCount - 1).data(Model::IdRole), records[row].id);
        EXPECT_EQ(model.recordAt(row), records[row]);
        const auto first = std::find_if(records.cbegin(), records.cend(),
                                        [&](const Record &record) { return record.id == records[row].id; });
        EXPECT_EQ(model.rowOf(records[row].id), first - records.cbegin()) << "the first row with the id";
    }
    EXPECT_EQ(model.rowOf(u"missing"_s), -1);
    EXPECT_EQ(model.recordAt(-1), std::nullopt);
    EXPECT_EQ(model.recordAt(model.rowCount()), std::nullopt);
}

} // namespace

TEST(ResourceTableModels, EachShowsItsColumns)
{
    ContainerListItem web;
    web.id = u"3f2a"_s;
    web.name = u"web"_s;
    web.image = u"nginx:1.25"_s;
    web.state = u"running"_s;
    web.ports = {ContainerPortMapping{{}, u"8080"_s, u"80"_s, {}, {}},
                 ContainerPortMapping{{}, {}, u"443"_s, {}, {}}};
    ContainerListItem idle;
    idle.id = u"idle"_s;
    idle.name = u"idle"_s;
    idle.state = u"stopped"_s;
    expectTable<ContainersTableModel>(
        QList{idle, web},
        {u"Name"_s, u"Image"_s, u"State"_s, u"Auto-start"_s, u"CPU"_s, u"Memory"_s, u"Ports"_s, u"ID"_s},
        {{u"idle"_s, u""_s, u"stopped"_s, u""_s, u"\u2014"_s, u"\u2014"_s, u"\u2014"_s, u"idle"_s},
         {u"web"_s, u"nginx:1.25"_s, u"running"_s, u""_s, u"\u2014"_s, u"\u2014"_s, u"8080:80, ?:443"_s,
          u"3f2a"_s}});

    // One image under two references shares its digest, so ids repeat.
    expectTable<ImagesTableModel>(QList{ImageListItem{u"sha256:ab"_s, u"alpine:3"_s, u"7.5 MB"_s, {}},
                                        ImageListItem{u"sha256:cd"_s, u"redis:7"_s, u""_s, {}},
                                        ImageListItem{u"sha256:ab"_s, u"alpine:latest"_s, u"7.5 MB"_s, {}}},
                                  {u"Reference"_s, u"Size"_s, u"Digest"_s},
                                  {{u"alpine:3"_s, u"7.5 MB"_s, u"sha256:ab"_s},
                                   {u"redis:7"_s, u""_s, u"sha256:cd"_s},
                                   {u"alpine:latest"_s, u"7.5 MB"_s, u"sha256:ab"_s}});

    expectTable<VolumesTableModel>(QList{VolumeListItem{u"data"_s, u"data"_s, u"local"_s, {}}},
                                   {u"Name"_s, u"Driver"_s}, {{u"data"_s, u"local"_s}});
    expectTable<NetworksTableModel>(QList{NetworkListItem{u"default"_s, u"default"_s, u"nat"_s, {}}},
                                    {u"Name"_s, u"Driver"_s}, {{u"default"_s, u"nat"_s}});
}

TEST(ImagesTableModel, SortRoleOrdersSizesByBytes)
{
    ImagesTableModel model;
    QList<ImageListItem> images;
    for (const QString &size :
         {u"900.0 KB"_s, u"1.5 MB"_s, u"512 B"_s, u"2.0 GB"_s, u""_s, u"4096"_s, u"3 MiB"_s, u"unknown"_s})
        images.append(ImageListItem{size, u"image"_s, size, {}});
    model.setRows(images);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(ImagesTableModel::SortRole);
    proxy.sort(ImagesTableModel::SizeColumn);

    QStringList order;
    for (int row = 0; row < proxy.rowCount(); ++row)
        order.append(proxy.index(row, ImagesTableModel::SizeColumn).data().toString());
    ASSERT_EQ(order.size(), 8);
    EXPECT_EQ(sorted(order.first(2)), (QStringList{u""_s, u"unknown"_s})); // no size: first
    EXPECT_EQ(order.sliced(2),
              (QStringList{u"512 B"_s, u"4096"_s, u"900.0 KB"_s, u"1.5 MB"_s, u"3 MiB"_s, u"2.0 GB"_s}));
}

// Figures for some containers: their CPU and memory cells change and are reported, rows without
// a change are not, and the values sort as numbers with unknown ones first.
TEST(ContainersTableModel, UsageFillsTheFigureColumnsRowByRow)
{
    ContainersTableModel model;
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    model.setRows(containers(u"a b c"_s));
    ContainerUsage busy;
    busy.cpuPercent = 150.0;
    busy.memoryUsedBytes = 300u << 20;
    busy.memoryLimitBytes = 1u << 30;
    ContainerUsage idle;
    idle.cpuPercent = 2.5;
    idle.memoryUsedBytes = 9u << 20;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setUsage({{u"a"_s, busy}, {u"c"_s, idle}});
    ASSERT_EQ(changed.size(), 2);
    for (const QList<QVariant> &signal : changed) {
        const int row = signal[0].toModelIndex().row();
        EXPECT_NE(row, 1);
        EXPECT_LE(signal[0].toModelIndex().column(), int(ContainersTableModel::CpuColumn));
        EXPECT_GE(signal[1].toModelIndex().column(), int(ContainersTableModel::MemoryColumn));
    }
    const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
        return model.index(row, column).data(role);
    };
    EXPECT_EQ(cell(0, ContainersTableModel::CpuColumn).toString(), u"150.0 %"_s);
    EXPECT_EQ(cell(0, ContainersTableModel::MemoryColumn).toString(), u"300.0 MB / 1.0 GB"_s);
    EXPECT_EQ(cell(1, ContainersTableModel::CpuColumn).toString(), u"\u2014"_s);
    EXPECT_EQ(cell(2, ContainersTableModel::MemoryColumn).toString(), u"9.0 MB"_s);
    EXPECT_EQ(cell(0, ContainersTableModel::CpuColumn, ContainersTableModel::SortRole).toDouble(), 150.0);
    EXPECT_EQ(cell(1, ContainersTableModel::CpuColumn, ContainersTableModel::SortRole).toDouble(), -1.0);
    EXPECT_GT(cell(0, ContainersTableModel::MemoryColumn, ContainersTableModel::SortRole).toDouble(),
              cell(2, ContainersTableModel::MemoryColumn, ContainersTableModel::SortRole).toDouble());

    // The same figures again: nothing is reported.
    changed.clear();
    model.setUsage({{u"a"_s, busy}, {u"c"_s, idle}});
    EXPECT_TRUE(changed.isEmpty());
    // A container that drops out shows no figures again.
    model.setUsage({{u"a"_s, busy}});
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(cell(2, ContainersTableModel::CpuColumn).toString(), u"\u2014"_s);
}

// The log table follows the console's log through every way the log changes: each step shows
// exactly the log, and an entry added at the cap moves no other row and changes no other cell.
TEST(LogEntriesTableModel, FollowsTheConsolesLog)
{
    CommandConsole console(nullptr, std::make_shared<ScaledClock>(0.0));
    LogEntriesTableModel model;
    Tester tester(&model, Tester::FailureReportingMode::Fatal);
    QObject::connect(&console, &CommandConsole::logEntriesChanged, &model,
                     [&] { model.setEntries(console.logEntries()); });
    const auto matchesLog = [&] {
        const QList<LogEntry> log = console.logEntries();
        if (model.rowCount() != log.size())
            return false;
        for (int row = 0; row < log.size(); ++row)
            if (model.recordAt(row)->entry != log[row] ||
                texts(model, row)[LogEntriesTableModel::CommandColumn] != log[row].command)
                return false;
        return true;
    };
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"first entry",
         [&] {
             console.log({u"container list"_s, {}, {}});
         }},
        {"second entry",
         [&] {
             console.record({u"container stop web"_s, u"web"_s, {}, {}});
         }},
        {"last amended",
         [&] { console.record(console.current().withOutputLine(u"Stopped."_s), LogAs::AmendmentOfLast); }},
        {"filled to the cap",
         [&] {
             for (int i = 0; i < CommandConsole::logCapacity; ++i)
                 console.log({u"container run %1"_s.arg(i), {}, {}});
         }},
        {"one past the cap",
         [&] {
             console.log({u"container rm x"_s, {}, {}});
         }},
        {"amended at the cap",
         [&] {
             console.record(ConsoleEntry{u"container rm x"_s, u"x"_s, {}, {}}, LogAs::AmendmentOfLast);
         }},
        {"cleared", [&] { console.clearLogs(); }},
        {"after clearing",
         [&] {
             console.log({u"container ls"_s, {}, {}});
         }},
    };
    for (const auto &[what, step] : steps) {
        step();
        EXPECT_TRUE(matchesLog()) << what;
    }

    for (int i = 0; i < CommandConsole::logCapacity; ++i)
        console.log({u"container run %1"_s.arg(i), {}, {}});
    const ModelSignals emitted(model);
    const QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    const QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    console.log({u"container rm y"_s, {}, {}});
    EXPECT_EQ(emitted.emitted().size(), 4)
        << emitted.emitted().join(u", "_s).toStdString(); // each with its "about to"
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 0);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), CommandConsole::logCapacity - 1);
    EXPECT_EQ(inserted[0][2].toInt(), CommandConsole::logCapacity - 1);
    EXPECT_TRUE(matchesLog());
}
