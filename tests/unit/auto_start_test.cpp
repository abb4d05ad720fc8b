// The containers started when the app starts: how the wishes are kept in the settings file,
// when a launch may drop one, and what the console says of a typed restart option.
#include "models/ResourceTableModels.h"
#include "state/run/CommandImportArguments.h"
#include "support/ModelFixture.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

using AutoStart = test::ModelOverFakeTool;

QString settingsFileText()
{
    QSettings settings(u"Moorline"_s, u"Moorline"_s);
    settings.sync();
    QFile file(settings.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// An empty set is an empty text in the file, for both sets: never the store's "@Invalid()".
TEST_F(AutoStart, EmptySetsAreStoredAsEmptyTexts)
{
    Settings &settings = model.settings();
    settings.setAutoStartContainers({u"web"_s});
    settings.setLastRunningContainers({u"web"_s});
    settings.setAutoStartContainers({});
    settings.setLastRunningContainers({});
    Settings::waitForWrites();

    const QString text = settingsFileText();
    EXPECT_FALSE(text.contains(u"@Invalid"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"AutoStartContainers=\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"LastRunningContainers=\n"_s)) << text.toStdString();
    const Settings reread;
    EXPECT_TRUE(reread.autoStartContainers().isEmpty());
    // Written, and empty: nothing was running (not "never remembered").
    EXPECT_EQ(reread.lastRunningContainers(), QSet<QString>());
}

// While the list cannot be read (the service is down, or the tool printed no list) no
// container is known to be gone: every wish stays and nothing is written or started.
TEST_F(AutoStart, ALaunchWithoutAListKeepsEveryWish)
{
    const std::pair<const char *, test::Reply> lists[] = {
        {"service down", {1, {}, "Error: interrupted: \"XPC connection error: Connection invalid\"\n"}},
        {"no list", {0, "not a list\n", {}}},
    };
    for (const auto &[what, reply] : lists) {
        SCOPED_TRACE(what);
        tool->setTable({{u"list *"_s, {reply}}});
        model.settings().setAutoStartContainers({u"web"_s, u"db"_s});
        await(model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                      RunningContainers::LeaveRemembered));
        QSignalSpy writes(&model.settings(), &Settings::written);
        await(model.containerArea().autoStartContainers());
        EXPECT_EQ(writes.size(), 0);
        EXPECT_FALSE(tool->calls().contains(u"start web"_s));
        EXPECT_EQ(Settings().autoStartContainers(), (QSet<QString>{u"web"_s, u"db"_s}));
    }
}

// A launch that found the service down starts the wished containers once the window has
// started the service; a later start of the service starts nothing again.
TEST_F(AutoStart, TheFirstServiceStartAfterALaunchWithTheServiceDownRunsTheAutoStart)
{
    const test::Reply down{1, {}, "Error: interrupted: \"XPC connection error: Connection invalid\"\n"};
    tool->setTable({{u"list --all *"_s, {down}}, {u"system status *"_s, {{1, {}, {}}}}});
    model.settings().setAutoStartContainers({u"web"_s});
    model.settings().setLastRunningContainers({u"web"_s});
    await(model.initialLoad());
    ASSERT_FALSE(tool->calls().contains(u"start web"_s));

    const QByteArray running = R"({"status":"running","appRoot":"/x/"})"
                               "\n";
    tool->setTable({{u"list --all *"_s, {{0, R"([{"id":"web","status":"stopped"}])", {}}}},
                    {u"system status *"_s, {{0, running, {}}}},
                    {u"start web"_s, {{0, "web\n", {}}}}});
    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(await(model.serviceArea().startService()));
        test::settleListReloads(model);
        // As if web had been running when last seen, so only the rule of once per launch holds it back.
        model.settings().setLastRunningContainers({u"web"_s});
    }
    EXPECT_EQ(tool->calls().count(u"start web"_s), 1);
    EXPECT_EQ(Settings().autoStartContainers(), QSet<QString>{u"web"_s});
}

// The check box follows the container's key: its name, else its id (the older tool's ids are
// no names).
TEST(AutoStartColumn, TicksTheContainersByTheirKey)
{
    ContainerListItem named;
    named.id = u"3f2a"_s;
    named.name = u"web"_s;
    ContainerListItem nameless;
    nameless.id = u"9c1d"_s;
    ContainerListItem other;
    other.id = u"web2"_s;
    other.name = u"3f2a"_s;
    ContainersTableModel model(nullptr, ContainersTableModel::RowOrder::AsGiven);
    model.setRows({named, nameless, other});
    model.setAutoStartKeys({u"web"_s, u"9c1d"_s});
    const auto ticked = [&](int row) {
        return model.index(row, ContainersTableModel::AutoStartColumn).data(Qt::CheckStateRole).toInt() ==
               Qt::Checked;
    };
    EXPECT_TRUE(ticked(0));
    EXPECT_TRUE(ticked(1));
    EXPECT_FALSE(ticked(2));
}

TEST(RestartPolicyNote, SaysWhatBecameOfTheOption)
{
    const QString leftOut = u" was left out: the container tool has no restart policies."_s;
    struct Case {
        const char *typed;
        std::optional<QString> keptFor;
        std::optional<QString> note;
    };
    const Case cases[] = {
        {"docker run -d nginx", std::nullopt, std::nullopt},
        {"docker run -d --restarts=x nginx", std::nullopt, std::nullopt},
        {"docker run -d --restart unless-stopped --name web nginx", u"web"_s,
         u"--restart unless-stopped"_s + leftOut +
             u" web starts when Moorline starts instead (Auto-start on the Containers tab)."_s},
        {"docker run -d --restart=Unless-Stopped nginx", std::nullopt,
         u"--restart Unless-Stopped"_s + leftOut + u" No container was set to start when Moorline starts."_s},
        {"docker run -d --restart always nginx", std::nullopt,
         u"--restart always"_s + leftOut +
             u" Only unless-stopped is kept; to start the container whenever Moorline starts, turn on "
             u"Auto-start for it on the Containers tab."_s},
        {"docker run -d --restart on-failure nginx", std::nullopt,
         u"--restart on-failure"_s + leftOut + u" Nothing starts the container again when it fails."_s},
        {"docker run -d --restart=on-failure:5 nginx", std::nullopt,
         u"--restart on-failure:5"_s + leftOut + u" Nothing starts the container again when it fails."_s},
        {"docker run -d --restart no nginx", std::nullopt,
         u"--restart no"_s + leftOut +
             u" That is what the tool does anyway: it never starts a container again by itself."_s},
        {"docker run -d --restart sometimes nginx", std::nullopt, u"--restart sometimes"_s + leftOut},
        {"docker run -d nginx --restart", std::nullopt, u"--restart"_s + leftOut},
    };
    for (const Case &c : cases) {
        const QStringList typed = QString::fromUtf8(c.typed).split(u' ');
        EXPECT_EQ(restartPolicyNote(typed, c.keptFor), c.note) << c.typed;
    }
}
