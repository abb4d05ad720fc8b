#include "state/containers/EntrypointScriptText.h"
#include "support/ModelFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

class Entrypoints : public test::ModelOverFakeTool {
  protected:
    void SetUp() override { folder = home.dataHome() + u"/Moorline/entrypoints"_s; }

    // A container row as the list prints it, mounting the given host path as its entrypoint.
    static ContainerListItem rowMounting(const QString &name, const QString &hostPath)
    {
        const QByteArray json =
            "{\"id\":\"" + name.toUtf8() + "\",\"configuration\":{\"id\":\"" + name.toUtf8() +
            "\",\"mounts\":[{\"destination\":\"/data\",\"source\":\"/tmp\",\"type\":{\"virtiofs\":{}},"
            "\"options\":[]},{\"destination\":\"/usr/local/bin/entrypoint.sh\",\"options\":[\"ro\"],"
            "\"source\":\"" +
            hostPath.toUtf8() + "\",\"type\":{\"virtiofs\":{}}}]}}";
        return containerListItem(QJsonDocument::fromJson(json).object());
    }
    // A row whose list record carries no configuration: the sweep has to inspect it.
    static ContainerListItem bareRow(const QString &name)
    {
        return ContainerListItem{name, name, u"nginx"_s, u"stopped"_s, {}, JSONObject{}};
    }

    // A script whose protection has ended, as after the run that mounted it.
    QString makeScript(const QString &reference)
    {
        const auto written = scripts.writeEntrypointScript(reference);
        EXPECT_TRUE(written);
        return written ? written->path() : QString();
    }
    // A sweep whose list began now.
    QCoro::Task<> sweep(QList<ContainerListItem> containers)
    {
        return scripts.removeOrphanedEntrypointScripts(std::move(containers),
                                                       scripts.entrypointScriptGuard().sweepMark());
    }

    QString folder;
    EntrypointScripts &scripts = model.entrypointScripts();
};

} // namespace

TEST_F(Entrypoints, PassThroughScriptFileNameContentAndMode)
{
    const QString path = makeScript(u"team/app:1.2"_s);
    EXPECT_EQ(path, folder + u"/entrypoint_team_app_1.2.sh"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_EQ(content, "#!/usr/bin/env bash\nset -e\nexec \"$@\"");
    EXPECT_EQ(content.size(), 36);
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777,
              QFileDevice::Permissions(0x7555) | QFile::WriteOwner | QFile::WriteUser);
    EXPECT_EQ(console.lastError(), QString());

    // A second write replaces the file.
    QFile::setPermissions(path, QFile::ReadOwner);
    EXPECT_EQ(makeScript(u"team/app:1.2"_s), path);
    EXPECT_TRUE(QFileInfo(path).isExecutable());
}

TEST_F(Entrypoints, FolderThatCannotBeCreatedIsReported)
{
    QDir().mkpath(home.dataHome());
    QFile blocker(home.dataHome() + u"/Moorline"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_FALSE(scripts.writeEntrypointScript(u"nginx"_s));
    EXPECT_TRUE(console.lastError().startsWith(u"Could not create entrypoint folder: "_s))
        << console.lastError().toStdString();
}

TEST_F(Entrypoints, PatchedScriptFromProbe)
{
    tool->setTable(
        {{u"run --rm --entrypoint sh php:8-apache -lc *then cat /docker-entrypoint.sh; exit 0; fi; exit 1"_s,
          {{0, "set -e\n\nCHOWN -R www-data /var/www\nchgrp x /y\nexec \"$@\"\n", {}}}}});
    const auto script = await(scripts.createPatchedEntrypointScript(u"php:8-apache"_s));
    ASSERT_TRUE(script) << console.lastError().toStdString();
    EXPECT_EQ(script->path(), folder + u"/entrypoint_php_8-apache.sh"_s);
    QFile file(script->path());
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), "#!/usr/bin/env bash\nset -e\n\nset -e\n\nexec \"$@\"\n");
    EXPECT_TRUE(QFileInfo(script->path()).isExecutable());
}

TEST_F(Entrypoints, ProbeFindingNothingIsReported)
{
    tool->setTable({{u"*"_s, {{1, {}, {}}, {0, {}, {}}}}});
    EXPECT_FALSE(await(scripts.createPatchedEntrypointScript(u"alpine"_s)));
    EXPECT_EQ(console.lastError(), u"No entrypoint script found."_s);

    // success without output finds nothing either
    EXPECT_FALSE(await(scripts.probeEntrypointScript(u"alpine"_s)));
}

TEST(EntrypointProbe, ScriptText)
{
    EXPECT_EQ(entrypointProbeScript(),
              u"if [ -f /usr/local/bin/entrypoint.sh ]; then cat /usr/local/bin/entrypoint.sh; exit 0; fi; "
              "if [ -f /entrypoint.sh ]; then cat /entrypoint.sh; exit 0; fi; "
              "if [ -f /docker-entrypoint.sh ]; then cat /docker-entrypoint.sh; exit 0; fi; exit 1"_s);
    EXPECT_EQ(patchedEntrypointScript(u"#!/bin/sh\nchown a b\n\nrun"_s), u"#!/bin/sh\n\nrun"_s);
}

TEST_F(Entrypoints, SweepRemovesOrphansKeepsMountedAndForeignFiles)
{
    const QString mounted = makeScript(u"nginx"_s);
    const QString orphan = makeScript(u"httpd"_s);
    const QString gone = makeScript(u"redis"_s);
    // Only names that begin with "entrypoint_", in that case, are the app's scripts.
    const QStringList foreignNames{u"notes.txt"_s, u"Entrypoint_notes.txt"_s, u"ENTRYPOINT_backup"_s};
    for (const QString &name : foreignNames) {
        QFile foreign(folder + u'/' + name);
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly)) << name.toStdString();
    }

    // "ghost" has no configuration in its row and the tool says it is not found.
    tool->setTable(
        {{u"inspect ghost"_s, {{1, {}, "Error: container not found: ghost\n"}}}, {u"*"_s, {{2, {}, {}}}}});
    await(sweep({rowMounting(u"web"_s, mounted), bareRow(u"ghost"_s)}));

    EXPECT_TRUE(QFile::exists(mounted));
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_FALSE(QFile::exists(gone));
    for (const QString &name : foreignNames)
        EXPECT_TRUE(QFile::exists(folder + u'/' + name)) << name.toStdString();
}

TEST_F(Entrypoints, SweepUsesInspectionForRowsWithoutConfiguration)
{
    const QString kept = makeScript(u"nginx"_s);
    const QString orphan = makeScript(u"httpd"_s);
    const QByteArray inspect = "[{\"id\":\"web\",\"configuration\":{\"mounts\":[{\"destination\":"
                               "\"/usr/local/bin/entrypoint.sh\",\"source\":\"" +
                               kept.toUtf8() + "\"}]}}]";
    tool->setTable({{u"inspect web"_s, {{0, inspect + '\n', {}}}}, {u"*"_s, {{2, {}, {}}}}});
    await(sweep({bareRow(u"web"_s)}));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_FALSE(QFile::exists(orphan));
}

TEST_F(Entrypoints, SweepRemovesNothingWhenTheServiceIsDown)
{
    const QString stoppedContainersScript = makeScript(u"nginx"_s);
    const QString other = makeScript(u"httpd"_s);
    tool->setTable({{u"*"_s,
                     {{1,
                       {},
                       "Error: interrupted: \"XPC connection error: Connection invalid\"\n"
                       "Ensure container system service has been started with `container system start`.\n"},
                      {0, "not json", {}}}}});
    await(sweep({bareRow(u"db"_s), bareRow(u"web"_s)}));
    EXPECT_TRUE(QFile::exists(stoppedContainersScript));
    EXPECT_TRUE(QFile::exists(other));

    // Unreadable inspection output counts the same.
    await(sweep({bareRow(u"db"_s)}));
    EXPECT_TRUE(QFile::exists(other));
}

TEST_F(Entrypoints, ScriptWrittenForARunSurvivesASweepUntilTheRunFinishes)
{
    // The sweep is suspended in its inspection when a run's script is written; the script
    // must not be swept before the run mounts it.
    tool->setTable({{u"inspect *"_s, {{1, {}, "Error: container not found: old\n"}}}});
    auto suspended = sweep({bareRow(u"old"_s)});
    std::optional<ProtectedScript> written = scripts.writeEntrypointScript(u"nginx"_s);
    ASSERT_TRUE(written);
    const QString path = written->path();
    await(std::move(suspended));
    EXPECT_TRUE(QFile::exists(path));

    // A sweep that starts between the write and the run leaves it alone too, as long as any
    // copy of the protection is kept.
    std::optional<ProtectedScript> copy = written;
    written.reset();
    await(sweep({}));
    EXPECT_TRUE(QFile::exists(path));

    // Once the run's tool call has finished, only a mount keeps it.
    copy.reset();
    await(sweep({}));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Entrypoints, SweepSparesAScriptProtectedAfterItsListBegan)
{
    // A run protects its script, mounts it and lets it go while a reload's list is on its way:
    // the list does not show the new container, and the script is still its.
    tool->setTable({{u"list *"_s, {{0, "[]", {}}}}});
    auto reload =
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered);
    const QString path = makeScript(u"nginx"_s); // protected and released while the list runs
    await(std::move(reload));
    EXPECT_TRUE(QFile::exists(path));

    // The next reload's list began after the release: nothing mounts the script any more.
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Entrypoints, EveryPreparationIsGivenBackOnce)
{
    tool->setTable({{u"run --rm --entrypoint sh *"_s, {{0, "chown -R x /y\nexec \"$@\"\n", {}}}},
                    {u"list *"_s, {{0, "[]", {}}}}});
    // Prepared twice and kept by whatever asked, then dropped (a sheet that is cancelled).
    std::optional<ProtectedScript> first = await(scripts.createPatchedEntrypointScript(u"php"_s));
    std::optional<ProtectedScript> second = await(scripts.createPatchedEntrypointScript(u"php"_s));
    ASSERT_TRUE(first && second);
    const QString path = first->path();
    EXPECT_EQ(second->path(), path);
    first.reset();
    EXPECT_TRUE(scripts.entrypointScriptGuard().isProtected(path)); // the second is still kept
    second.reset();
    EXPECT_FALSE(scripts.entrypointScriptGuard().isProtected(path));
    await(
        model.containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::LeaveRemembered));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ExecutableScript, ReplacesWhateverFileIsThereWithItsOwn)
{
    const test::TempHome home;
    const QString outside = home.path() + u"/outside.sh"_s;
    const QString path = home.path() + u"/entrypoint_x.sh"_s;
    const auto writeFile = [](const QString &file, QFileDevice::Permissions mode) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("old\n");
        out.close();
        out.setPermissions(mode);
    };
    const QFileDevice::Permissions readOnly = QFile::ReadOwner | QFile::ReadUser;
    struct Case {
        const char *before;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a writable script", [&] { writeFile(path, readOnly | QFile::WriteOwner | QFile::WriteUser); }},
        {"a read-only script", [&] { writeFile(path, readOnly); }},
        {"a link to a file elsewhere", [&] { QFile::link(outside, path); }},
        {"a dangling link", [&] { QFile::link(home.path() + u"/nowhere"_s, path); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        QFile::remove(path);
        writeFile(outside, readOnly | QFile::WriteOwner | QFile::WriteUser);
        c.make();
        EXPECT_EQ(writeExecutableScript(path, u"new\n"_s), std::nullopt);
        const QFileInfo written(path);
        EXPECT_FALSE(written.isSymLink());
        EXPECT_EQ(written.permissions() & 0x0777, QFileDevice::Permissions(0x0755));
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        EXPECT_EQ(script.readAll(), "new\n");
        QFile target(outside);
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), "old\n") << "the link's target was written";
    }

    // A folder in the script's place stays, and the write says why it failed.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    const auto failure = writeExecutableScript(path, u"new\n"_s);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(path)) << failure->toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
}
