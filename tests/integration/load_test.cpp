// The window state under load: a container list of ten thousand rows from the stand-in tool,
// the command log at its cap under a long stream of operations, fifty operations started at
// once against the stand-in tool, and two reloads of one list that end in the wrong order.
#include "cli/ContainerCLI.h"
#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

// Starts every operation before awaiting any, then awaits them all.
void runAllAtOnce(std::vector<QCoro::Task<>> &tasks)
{
    for (QCoro::Task<> &task : tasks)
        await(std::move(task));
}

// --- a list of ten thousand containers ------------------------------------------------------

// One container as the 1.x tool lists it, with what the list reads.
QJsonObject listedContainer(const QString &id, const QString &state, int hostPort)
{
    const QJsonArray ports{QJsonObject{{u"containerPort"_s, 80},
                                       {u"count"_s, 1},
                                       {u"hostAddress"_s, u"0.0.0.0"_s},
                                       {u"hostPort"_s, hostPort},
                                       {u"proto"_s, u"tcp"_s}}};
    const QJsonObject configuration{
        {u"id"_s, id},
        {u"image"_s, QJsonObject{{u"reference"_s, u"docker.io/library/nginx:latest"_s}}},
        {u"mounts"_s, QJsonArray()},
        {u"publishedPorts"_s, ports}};
    return QJsonObject{
        {u"configuration"_s, configuration}, {u"id"_s, id}, {u"status"_s, QJsonObject{{u"state"_s, state}}}};
}

struct Listed {
    QString id;
    QString state;
};

class TenThousandContainers : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(await(runner->run({u"system"_s, u"start"_s, u"--disable-kernel-install"_s})).exitCode, 0);
        sim.setVariable("CONTAINER_SIM_FAULTS", faultFile);
    }

    // Makes the stand-in tool print exactly these containers for `list`.
    void toolLists(const QList<Listed> &containers)
    {
        QJsonArray list;
        for (qsizetype i = 0; i < containers.size(); ++i)
            list.append(listedContainer(containers[i].id, containers[i].state, 10000 + int(i)));
        const QString output = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + u'\n';
        QFile file(faultFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QJsonObject faults{{u"list"_s, QJsonObject{{u"stdout"_s, output}}}};
        file.write(QJsonDocument(faults).toJson(QJsonDocument::Compact));
    }

    // The area's list in the tool's order, and the table as its view keeps it (replaced from the
    // area's list on every change), by name: here the ids.
    void expectModelShows(const QList<Listed> &expected)
    {
        const QList<ContainerListItem> containers = model->containerArea().containers();
        ASSERT_EQ(containers.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            ASSERT_EQ(containers[i].id, expected[i].id) << "item " << i;
        QList<Listed> byName = expected;
        std::stable_sort(byName.begin(), byName.end(),
                         [](const Listed &a, const Listed &b) { return a.id < b.id; });
        ASSERT_EQ(table.rowCount(), byName.size());
        for (qsizetype i = 0; i < byName.size(); ++i) {
            const int row = int(i);
            ASSERT_EQ(table.data(table.index(row, ContainersTableModel::IdColumn)).toString(), byName[i].id)
                << "row " << row;
            ASSERT_EQ(table.data(table.index(row, ContainersTableModel::StateColumn)).toString(),
                      byName[i].state)
                << "row " << row;
        }
    }

    test::TempHome home;
    test::SimEnvironment sim{home};
    QString faultFile = home.path() + u"/faults.json"_s;
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    std::unique_ptr<ContainerViewModel> model = std::make_unique<ContainerViewModel>(
        ViewModelServices{runner, std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr});
    ContainersTableModel table;
};

} // namespace

TEST_F(TenThousandContainers, RefreshReadsEveryRowAndAChangedListKeepsTheModelConsistent)
{
    QObject::connect(&model->containerArea(), &ContainersArea::containersChanged, &table,
                     [this] { table.setRows(model->containerArea().containers()); });
    QList<Listed> listed;
    for (int i = 0; i < 10000; ++i)
        listed.append(
            {u"app-%1"_s.arg(i, 5, 10, QLatin1Char('0')), i % 4 == 3 ? u"stopped"_s : u"running"_s});
    toolLists(listed);

    await(model->containerArea().refreshContainers(ReloadRecording::Shown, RunningContainers::Remember));
    EXPECT_EQ(model->console().lastError(), QString());
    expectModelShows(listed);
    ASSERT_TRUE(model->settings().lastRunningContainers());
    EXPECT_EQ(model->settings().lastRunningContainers()->size(), 7500);

    // Every tenth container is gone, every seventh of the rest changed its state, two are new
    // and the last two swapped places.
    QList<Listed> changed;
    for (int i = 0; i < listed.size(); ++i) {
        if (i % 10 == 5)
            continue;
        Listed row = listed[i];
        if (i % 7 == 0)
            row.state = row.state == u"running"_s ? u"stopped"_s : u"running"_s;
        changed.append(row);
    }
    changed.insert(1234, {u"new-a"_s, u"running"_s});
    changed.append({u"new-b"_s, u"stopped"_s});
    changed.swapItemsAt(changed.size() - 2, changed.size() - 3);
    toolLists(changed);

    await(model->containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::Remember));
    expectModelShows(changed);
    QSet<QString> ids;
    for (int row = 0; row < table.rowCount(); ++row)
        ids.insert(table.data(table.index(row, ContainersTableModel::IdColumn)).toString());
    EXPECT_EQ(ids.size(), changed.size()) << "a row is shown twice";
    EXPECT_EQ(table.rowOf(u"app-00005"_s), -1);
    const int turned = table.rowOf(u"app-00014"_s);
    ASSERT_GE(turned, 0);
    EXPECT_EQ(table.data(table.index(turned, ContainersTableModel::StateColumn)).toString(), u"stopped"_s);
}

// --- the command log at its cap --------------------------------------------------------------

using CommandLogAtCapacity = test::ModelOverFakeTool;

// Operation n of the stream: a volume creation (every third one refused), a start, or a stop
// (which fails); its command as the log shows it, and whether the tool refuses it.
struct StreamOperation {
    int n;
    QString command() const
    {
        switch (n % 4) {
        case 0:
            return u"container volume create "_s + volumeName();
        case 3:
            return u"container stop c%1"_s.arg(n);
        default:
            return u"container start c%1"_s.arg(n);
        }
    }
    QString volumeName() const { return (refused() ? u"bad-v%1"_s : u"v%1"_s).arg(n); }
    bool refused() const { return n % 4 == 3 || n % 12 == 0; }
};

TEST_F(CommandLogAtCapacity, KeepsTheNewestThousandInOrderAndItsTableAgrees)
{
    tool->setTable({{u"volume create bad-*"_s, {{1, "", "Error: volume already exists\n"}}},
                    {u"stop *"_s, {{1, "", "Error: container is not running\n"}}},
                    {u"start *"_s, {{0, "started\n", ""}}},
                    {u"volume create *"_s, {{0, "created\n", ""}}},
                    {u"volume list *"_s, {{0, "[]", ""}}}});
    LogEntriesTableModel table;
    QStringList recorded; // every command in the order the log received it
    QObject::connect(&console, &CommandConsole::logEntriesChanged, &table, [&] {
        recorded.append(console.logEntries().last().command);
        table.setEntries(console.logEntries());
    });
    const auto start = [&](const StreamOperation &operation) -> QCoro::Task<> {
        if (operation.n % 4 == 0)
            return model.volumeArea().createVolume(operation.volumeName());
        const QStringList args{operation.n % 4 == 3 ? u"stop"_s : u"start"_s, u"c%1"_s.arg(operation.n)};
        return console.runCommand(args, operation.command()).then([](const CLIResult &) {});
    };

    // Batches of a hundred operations started together; within a batch the runs end in any order.
    const int total = 1600;
    for (int first = 0; first < total; first += 100) {
        std::vector<QCoro::Task<>> batch;
        for (int n = first; n < first + 100; ++n)
            batch.push_back(start(StreamOperation{n}));
        runAllAtOnce(batch);
    }

    ASSERT_EQ(recorded.size(), total);
    const QList<LogEntry> entries = console.logEntries();
    ASSERT_EQ(entries.size(), CommandConsole::logCapacity);
    QSet<QString> expected;
    for (int n = total - CommandConsole::logCapacity; n < total; ++n)
        expected.insert(StreamOperation{n}.command());
    QSet<QUuid> ids;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const LogEntry &entry = entries[i];
        // The newest thousand, in the order they were recorded.
        ASSERT_EQ(entry.command, recorded[total - CommandConsole::logCapacity + i]) << "entry " << i;
        EXPECT_TRUE(expected.remove(entry.command))
            << "not one of the last operations, or twice: " << entry.command.toStdString();
        const bool refused = entry.command.contains(u"bad-"_s) || entry.command.contains(u" stop "_s);
        EXPECT_EQ(entry.error.isEmpty(), !refused) << entry.command.toStdString();
        EXPECT_EQ(entry.output.isEmpty(), refused) << entry.command.toStdString();
        ids.insert(entry.id);
    }
    EXPECT_TRUE(expected.isEmpty());
    EXPECT_EQ(ids.size(), CommandConsole::logCapacity);

    ASSERT_EQ(table.rowCount(), CommandConsole::logCapacity);
    for (int row = 0; row < table.rowCount(); ++row) {
        ASSERT_EQ(table.data(table.index(row, LogEntriesTableModel::CommandColumn)).toString(),
                  entries[row].command)
            << "row " << row;
        ASSERT_EQ(table.recordAt(row)->entry.id, entries[row].id) << "row " << row;
    }
}

// --- fifty operations at once against the stand-in tool ---------------------------------------

namespace {

class FiftyAtOnce : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(tool({u"system"_s, u"start"_s, u"--disable-kernel-install"_s}).exitCode, 0);
        QFile kernel(home.path() + u"/vmlinux"_s);
        ASSERT_TRUE(kernel.open(QIODevice::WriteOnly));
        kernel.write("kernel");
        kernel.close();
        ASSERT_EQ(tool({u"system"_s, u"kernel"_s, u"set"_s, u"--binary"_s, kernel.fileName()}).exitCode, 0);
        for (int i = 0; i < 15; ++i) {
            const CLIResult created = tool({u"create"_s, u"--name"_s, u"c%1"_s.arg(i), u"nginx"_s});
            ASSERT_EQ(created.exitCode, 0) << created.stderr.toStdString();
        }
    }
    CLIResult tool(const QStringList &args) { return await(runner->run(args)); }

    // The ids the tool's own JSON list prints, sorted: the tool's order changes from call to call.
    QStringList toolLists(const QStringList &args)
    {
        const CLIResult result = tool(args);
        EXPECT_EQ(result.exitCode, 0) << result.stderr.toStdString();
        QStringList ids;
        for (const QJsonValue &item : QJsonDocument::fromJson(result.stdout.toUtf8()).array())
            ids.append(item[u"id"_s].toString());
        ids.sort();
        return ids;
    }

    test::TempHome home;
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    std::unique_ptr<ContainerViewModel> model = std::make_unique<ContainerViewModel>(
        ViewModelServices{runner, std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr});
};

// The records' names, sorted.
template <typename Record> QStringList namesOf(const QList<Record> &records)
{
    QStringList names;
    for (const Record &record : records)
        names.append(record.name);
    names.sort();
    return names;
}

} // namespace

TEST_F(FiftyAtOnce, EveryOperationIsRecordedAndTheListsMatchTheTool)
{
    await(model->containerArea().refreshContainers(ReloadRecording::Silent,
                                                   RunningContainers::LeaveRemembered));
    const QList<ContainerListItem> stopped = model->containerArea().containers();
    ASSERT_EQ(stopped.size(), 15);
    model->console().clearLogs();

    std::vector<QCoro::Task<>> operations;
    QStringList expectedCommands;
    for (int i = 0; i < 20; ++i) {
        operations.push_back(model->volumeArea().createVolume(u"vol%1"_s.arg(i)));
        expectedCommands.append(u"container volume create vol%1"_s.arg(i));
    }
    for (int i = 0; i < 15; ++i) {
        operations.push_back(model->networkArea().createNetwork(u"net%1"_s.arg(i)));
        expectedCommands.append(u"container network create net%1"_s.arg(i));
        operations.push_back(model->containerArea().startContainer(stopped[i]));
        expectedCommands.append(u"container start "_s + stopped[i].name);
    }
    ASSERT_EQ(operations.size(), 50u);
    runAllAtOnce(operations);

    const QList<LogEntry> entries = model->console().logEntries();
    QStringList commands;
    for (const LogEntry &entry : entries) {
        commands.append(entry.command);
        EXPECT_EQ(entry.error, QString()) << entry.command.toStdString();
    }
    commands.sort();
    expectedCommands.sort();
    EXPECT_EQ(commands, expectedCommands);

    // The lists after the last reloads are the tool's own, each resource once.
    const QStringList volumes = toolLists({u"volume"_s, u"list"_s, u"--format"_s, u"json"_s});
    const QStringList networks = toolLists({u"network"_s, u"list"_s, u"--format"_s, u"json"_s});
    const QStringList containers = toolLists({u"list"_s, u"--all"_s, u"--format"_s, u"json"_s});
    EXPECT_EQ(volumes.size(), 20);
    EXPECT_EQ(networks.size(), 16); // and the default network
    EXPECT_EQ(namesOf(model->volumeArea().volumes()), volumes);
    EXPECT_EQ(namesOf(model->networkArea().networks()), networks);
    QStringList shownContainers;
    for (const ContainerListItem &container : model->containerArea().containers()) {
        shownContainers.append(container.id);
        EXPECT_EQ(container.state, u"running"_s) << container.id.toStdString();
    }
    shownContainers.sort();
    EXPECT_EQ(shownContainers, containers);
    EXPECT_EQ(QSet<QString>(volumes.cbegin(), volumes.cend()).size(), 20);
    EXPECT_EQ(model->settings().lastRunningContainers()->size(), 15);
}

TEST(ReloadsOutOfOrder, AnOlderReloadEndingLastLeavesTheNewerList)
{
    // The first list run reads the state, then waits until the test lets it print; every later
    // run prints the state at once. So the first reload ends last, with the older list.
    test::TempHome home;
    const QString folder = home.path();
    const auto writeState = [&](const QByteArray &json) {
        QFile state(folder + u"/volumes.json"_s);
        ASSERT_TRUE(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write(json);
    };
    writeState(R"([{"id":"a","configuration":{"name":"a"}}])");
    const QString tool = test::writeScript(folder, u"container"_s, R"sh(#!/bin/sh
cd "$(dirname "$0")"
if mkdir first.lock 2>/dev/null; then
  cp volumes.json first.json
  touch first.started
  while [ ! -f first.release ]; do sleep 0.01; done
  cat first.json
else
  cat volumes.json
fi
)sh");
    ContainerViewModel model(ViewModelServices{std::make_shared<ContainerCLI>(QStringList{tool}),
                                               std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr});

    QCoro::Task<> older = model.volumeArea().refreshVolumes(ReloadRecording::Silent);
    while (!QFile::exists(folder + u"/first.started"_s))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    writeState(R"([{"id":"a","configuration":{"name":"a"}},{"id":"b","configuration":{"name":"b"}}])");
    await(model.volumeArea().refreshVolumes(ReloadRecording::Silent));
    ASSERT_EQ(model.volumeArea().volumes().size(), 2);

    QFile(folder + u"/first.release"_s).open(QIODevice::WriteOnly);
    await(std::move(older));
    EXPECT_EQ(model.volumeArea().volumes().size(), 2) << "the older list replaced the newer one";
}
