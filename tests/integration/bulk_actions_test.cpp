// Actions on several selected rows against the stand-in tool: one tool run where the tool
// takes several names, one log entry, and a console line naming the rows that failed and why.
#include "support/ModelFixture.h"

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

class BulkActions : public test::ModelOverDemoState {
  protected:
    CLIResult tool(const QStringList &args) { return await(runner->run(args)); }

    template <typename Record> static QList<Record> named(const QList<Record> &rows, const QStringList &names)
    {
        QList<Record> picked;
        for (const QString &name : names) {
            for (const Record &row : rows) {
                if (row.id == name || row.name == name)
                    picked.append(row);
            }
        }
        EXPECT_EQ(picked.size(), names.size()) << names.join(u' ').toStdString();
        return picked;
    }
    QList<ContainerListItem> containers(const QStringList &names)
    {
        return named(model.containerArea().containers(), names);
    }
    QString stateOf(const QString &name)
    {
        for (const ContainerListItem &row : model.containerArea().containers()) {
            if (row.name == name)
                return row.state;
        }
        return u"gone"_s;
    }
    // The log entries added since `before`, by command.
    QStringList loggedSince(qsizetype before)
    {
        QStringList commands;
        const QList<LogEntry> entries = model.console().logEntries();
        for (qsizetype i = before; i < entries.size(); ++i)
            commands.append(entries[i].command);
        return commands;
    }
    CommandConsole &console = model.console();
};

TEST_F(BulkActions, StopManyInOneRunNamingTheOneThatWasGone)
{
    const QList<ContainerListItem> picked = containers({u"web"_s, u"cache"_s, u"db"_s});
    ASSERT_EQ(tool({u"delete"_s, u"db"_s}).exitCode, 0); // gone behind the window's back
    const qsizetype before = console.logEntries().size();
    await(model.containerArea().stopContainers(picked));
    EXPECT_EQ(loggedSince(before), QStringList{u"container stop web cache db"_s});
    EXPECT_EQ(console.lastError(), u"Could not stop: db (not found)"_s);
    EXPECT_EQ(stateOf(u"web"_s), u"stopped"_s);
    EXPECT_EQ(stateOf(u"cache"_s), u"stopped"_s);
}

TEST_F(BulkActions, DeleteManyForcesOnlyWhenARecordShowsOneRunning)
{
    // db and legacy-php are listed stopped; db is started outside: the tool refuses it alone.
    const QList<ContainerListItem> stopped = containers({u"db"_s, u"legacy-php"_s});
    ASSERT_EQ(tool({u"start"_s, u"db"_s}).exitCode, 0);
    const qsizetype before = console.logEntries().size();
    await(model.containerArea().deleteContainers(stopped));
    EXPECT_EQ(loggedSince(before), QStringList{u"container delete db legacy-php"_s});
    EXPECT_EQ(console.lastError(), u"Could not delete: db (is running and can not be deleted)"_s);
    EXPECT_EQ(stateOf(u"legacy-php"_s), u"gone"_s);
    EXPECT_EQ(stateOf(u"db"_s), u"running"_s);

    // A running one among them: --force for all, all go.
    await(model.containerArea().deleteContainers(containers({u"db"_s, u"static"_s})));
    EXPECT_EQ(loggedSince(before).last(), u"container delete --force db static"_s);
    EXPECT_EQ(console.lastError(), QString());
    EXPECT_EQ(stateOf(u"db"_s), u"gone"_s);
    EXPECT_EQ(stateOf(u"static"_s), u"gone"_s);
}

TEST_F(BulkActions, StartManyRunsOneStartEachRecordedOnce)
{
    // cache runs already: starting it again succeeds.
    const QList<ContainerListItem> picked = containers({u"db"_s, u"cache"_s});
    ASSERT_EQ(tool({u"delete"_s, u"db"_s}).exitCode, 0);
    const qsizetype before = console.logEntries().size();
    await(model.containerArea().startContainers(picked));
    EXPECT_EQ(loggedSince(before), QStringList{u"container start db; container start cache"_s});
    EXPECT_EQ(console.lastError(), u"Could not start: db (get failed: container db not found)"_s);
}

TEST_F(BulkActions, DeleteImagesLeavesOutThoseInUse)
{
    await(model.imageArea().refreshImages(ReloadRecording::Silent));
    QList<ImageListItem> picked;
    for (const ImageListItem &image : model.imageArea().images()) {
        if (image.reference.endsWith(u"/httpd:2.4"_s) || image.reference.endsWith(u"/nginx:latest"_s))
            picked.append(image);
    }
    ASSERT_EQ(picked.size(), 2);
    const qsizetype before = console.logEntries().size();
    std::optional<QCoro::Task<>> run = model.imageArea().deleteImages(picked);
    ASSERT_TRUE(run);
    await(std::move(*run));
    EXPECT_EQ(loggedSince(before), QStringList{u"container image delete docker.io/library/httpd:2.4"_s});
    EXPECT_EQ(console.lastError(), u"Could not delete: docker.io/library/nginx:latest (used by web)"_s);
    EXPECT_EQ(model.imageArea().images().size(), 6);
}

// The tool refuses a volume or network in use; the console names the containers that use it,
// for one row as for several.
TEST_F(BulkActions, DeleteVolumesAndNetworksNameTheOnesInUseWithTheirContainers)
{
    ASSERT_EQ(tool({u"volume"_s, u"create"_s, u"spare"_s}).exitCode, 0);
    await(model.volumeArea().refreshVolumes(ReloadRecording::Silent));
    const qsizetype before = console.logEntries().size();
    await(
        model.volumeArea().deleteVolumes(named(model.volumeArea().volumes(), {u"spare"_s, u"site-html"_s})));
    EXPECT_EQ(loggedSince(before), QStringList{u"container volume delete spare site-html"_s});
    EXPECT_EQ(console.lastError(), u"Could not delete: site-html (used by php-site)"_s);
    EXPECT_EQ(named(model.volumeArea().volumes(), {u"site-html"_s}).size(), 1);
    await(model.volumeArea().deleteVolume(named(model.volumeArea().volumes(), {u"site-html"_s}).first()));
    EXPECT_EQ(console.lastError(), u"Could not delete: site-html (used by php-site)"_s);

    ASSERT_EQ(tool({u"network"_s, u"create"_s, u"spare"_s}).exitCode, 0);
    await(model.networkArea().refreshNetworks(ReloadRecording::Silent));
    // The running cache is attached to backend.
    await(model.networkArea().deleteNetworks(
        named(model.networkArea().networks(), {u"spare"_s, u"backend"_s})));
    EXPECT_EQ(loggedSince(before).last(), u"container network delete spare backend"_s);
    EXPECT_EQ(console.lastError(), u"Could not delete: backend (used by cache)"_s);
    EXPECT_EQ(model.networkArea().networks().size(), 2); // backend and default
    await(model.networkArea().deleteNetwork(named(model.networkArea().networks(), {u"backend"_s}).first()));
    EXPECT_EQ(console.lastError(), u"Could not delete: backend (used by cache)"_s);
}

} // namespace
