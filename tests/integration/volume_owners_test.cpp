// Who owns a volume's files after a run that mounts it, against the stand-in tool holding the
// demo state: its database volume pgdata belongs to the postgres user (999).
#include "support/ModelFixture.h"

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

class VolumeOwners : public test::ModelOverDemoState {
  protected:
    CLIResult tool(const QStringList &args) { return await(runner->run(args)); }

    // The owner of a path inside a container, as `stat` prints it there.
    QString ownerIn(const QString &container, const QString &path)
    {
        const CLIResult result = tool({u"exec"_s, container, u"stat"_s, u"-c"_s, u"%u:%g"_s, path});
        EXPECT_EQ(result.exitCode, 0) << result.stderr.toStdString();
        return result.stdout.trimmed();
    }
    // The ownership changes the app ran in the container, as the log holds them.
    QStringList loggedChowns(const QString &container)
    {
        QStringList chowns;
        for (const LogEntry &entry : model.console().logEntries()) {
            if (entry.command.startsWith(u"container exec "_s + container + u" sh -c 'chown"_s))
                chowns.append(entry.command); // the start of the fix and its result
        }
        chowns.removeDuplicates();
        return chowns;
    }

    enum class Flow { Imported, RunSheet };
    // Runs the image detached under the name with one volume, from the Command tab or the Run sheet.
    void runWithVolume(Flow flow, const QString &name, const QString &image, const QString &volume,
                       const QString &destination, const QString &extra = {})
    {
        if (flow == Flow::Imported) {
            const QString typed = u"docker run -d --name "_s + name + extra + u" -v "_s + volume + u':' +
                                  destination + u' ' + image;
            await(model.commandImportArea().runImportedCommand(typed, false, QString()));
            return;
        }
        RunImageConfig config;
        config.detach = true;
        config.name = name;
        config.volumes = {RunVolumeMapping{{}, volume, destination, false}};
        await(model.runImageArea().runImage(image, config));
    }
};

TEST_F(VolumeOwners, AnExistingVolumeKeepsItsOwnerWhileOneTheRunCreatedIsGivenToItsUser)
{
    ASSERT_EQ(ownerIn(u"web"_s, u"/var/cache/nginx"_s), u"0:0"_s); // web is running
    ASSERT_EQ(tool({u"start"_s, u"db"_s}).exitCode, 0);
    ASSERT_EQ(ownerIn(u"db"_s, u"/var/lib/postgresql/data"_s), u"999:999"_s);
    ASSERT_EQ(tool({u"stop"_s, u"db"_s}).exitCode, 0);

    struct Case {
        const char *what;
        Flow flow;
        QString name, image, volume, destination, extra;
        QString owner; // afterwards
        bool fixed;
    };
    const Case cases[] = {
        // A second database container over the same data.
        {"imported, existing", Flow::Imported, u"pg"_s, u"postgres:16"_s, u"pgdata"_s,
         u"/var/lib/postgresql/data"_s, u" -e POSTGRES_PASSWORD=x"_s, u"999:999"_s, false},
        // An admin shell over the database's files (root: the fix would give them to root).
        {"run sheet, existing",
         Flow::RunSheet,
         u"admin"_s,
         u"nginx:latest"_s,
         u"pgdata"_s,
         u"/backup"_s,
         {},
         u"999:999"_s,
         false},
        // A web server's uploads, on volumes the runs create: given to www-data (33).
        {"imported, created",
         Flow::Imported,
         u"uploads1"_s,
         u"php:8.3-apache"_s,
         u"uploads1"_s,
         u"/srv"_s,
         {},
         u"33:33"_s,
         true},
        {"run sheet, created",
         Flow::RunSheet,
         u"uploads2"_s,
         u"php:8.3-apache"_s,
         u"uploads2"_s,
         u"/srv"_s,
         {},
         u"33:33"_s,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        runWithVolume(c.flow, c.name, c.image, c.volume, c.destination, c.extra);
        EXPECT_EQ(ownerIn(c.name, c.destination), c.owner);
        const QString chown = u"container exec "_s + c.name + u" sh -c 'chown -R 33:33 /srv'"_s;
        EXPECT_EQ(loggedChowns(c.name), c.fixed ? QStringList{chown} : QStringList());
        if (c.fixed) {
            EXPECT_EQ(model.console().lastOutput(), u"Permissions updated."_s);
        }
    }
    // Every container over pgdata sees the database's owner.
    EXPECT_EQ(ownerIn(u"pg"_s, u"/var/lib/postgresql/data"_s), u"999:999"_s);
}

TEST_F(VolumeOwners, AVolumeListThatCannotBeReadLeavesEveryVolumeAsItWas)
{
    // A failed list is no list, whatever it printed.
    sim.setVariable("CONTAINER_SIM_FAULTS",
                    uR"({"volume list": {"exit": 1, "stdout": "[]", "stderr": "Error: boom\n"}})"_s);
    runWithVolume(Flow::RunSheet, u"uploads"_s, u"php:8.3-apache"_s, u"uploads"_s, u"/srv"_s);
    EXPECT_EQ(ownerIn(u"uploads"_s, u"/srv"_s), u"0:0"_s);
    EXPECT_TRUE(loggedChowns(u"uploads"_s).isEmpty());
    EXPECT_EQ(model.console().lastCommand(), u"volume fix permissions"_s);
    EXPECT_EQ(model.console().lastError(),
              u"The volumes were left as they are: the volume list could not be read to tell which of "
              u"them this run created. Fix Permissions in Volumes gives a volume to a container's user."_s);
}

} // namespace
