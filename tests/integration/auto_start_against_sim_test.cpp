// The containers started when the app starts, against the stand-in tool: a wish kept from an
// imported `--restart unless-stopped` outlives a service stop and relaunches, and goes only
// with its container or when the user removes it.
#include "cli/ContainerCLI.h"
#include "support/ModelFixture.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

// What the settings file holds, once every write has landed.
QString settingsFileText()
{
    Settings::waitForWrites();
    QSettings settings(u"Moorline"_s, u"Moorline"_s);
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class AutoStartAgainstSim : public ::testing::Test {
  protected:
    void TearDown() override
    {
        if (model)
            test::settleListReloads(*model);
    }
    // A new window's state, as after a relaunch, with its first load done.
    void launch()
    {
        if (model)
            test::settleListReloads(*model);
        model.reset();
        model = std::make_unique<ContainerViewModel>(ViewModelServices{runner, clock, Endpoints{}, nullptr});
        await(model->initialLoad());
    }
    CLIResult tool(const QStringList &args) { return await(runner->run(args)); }
    QString state(const QString &name)
    {
        await(model->containerArea().refreshContainers(ReloadRecording::Silent,
                                                       RunningContainers::LeaveRemembered));
        for (const ContainerListItem &item : model->containerArea().containers()) {
            if (item.name == name)
                return item.state;
        }
        return QString();
    }

    test::TempHome home;
    test::SimEnvironment sim{home};
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::unique_ptr<ContainerViewModel> model;
};

using AutoStartOverDemoState = test::ModelOverDemoState;

} // namespace

TEST_F(AutoStartAgainstSim, AnImportedWishOutlivesAServiceStopAndRelaunches)
{
    ASSERT_EQ(tool({u"system"_s, u"start"_s, u"--disable-kernel-install"_s}).exitCode, 0);
    test::setSimKernel(*runner, home.path());
    launch();
    await(model->commandImportArea().runImportedCommand(
        u"docker run -d --name web --restart unless-stopped -p 8080:80 nginx:latest"_s, false, QString()));
    ASSERT_EQ(state(u"web"_s), u"running"_s);

    await(model->serviceArea().stopService());
    test::settleListReloads(*model);
    EXPECT_TRUE(settingsFileText().contains(u"AutoStartContainers=web\n"_s))
        << settingsFileText().toStdString();

    // The service is still down at the next launch: nothing is known to be gone.
    launch();
    EXPECT_EQ(model->settings().autoStartContainers(), QSet<QString>{u"web"_s});
    EXPECT_FALSE(settingsFileText().contains(u"@Invalid"_s)) << settingsFileText().toStdString();
    // Once the window starts the service, the launch's start follows.
    ASSERT_TRUE(await(model->serviceArea().startService()));
    test::settleListReloads(*model);
    EXPECT_EQ(state(u"web"_s), u"running"_s);

    // And at a launch with the service up, after the tool stopped it with the service again.
    ASSERT_EQ(tool({u"system"_s, u"stop"_s}).exitCode, 0);
    ASSERT_EQ(tool({u"system"_s, u"start"_s, u"--disable-kernel-install"_s}).exitCode, 0);
    launch();
    EXPECT_EQ(state(u"web"_s), u"running"_s);
    EXPECT_EQ(model->settings().autoStartContainers(), QSet<QString>{u"web"_s});

    // Removed by the user, the set is an empty text in the file and starts nothing.
    model->containerArea().removeAutoStart(u"web"_s);
    EXPECT_TRUE(settingsFileText().contains(u"AutoStartContainers=\n"_s)) << settingsFileText().toStdString();
    ASSERT_EQ(tool({u"stop"_s, u"web"_s}).exitCode, 0);
    launch();
    EXPECT_EQ(state(u"web"_s), u"stopped"_s);
}

// A delete the tool refuses keeps the wish; deletes that happen drop it; an edit that makes the
// container again under its name keeps it.
TEST_F(AutoStartOverDemoState, AWishGoesOnlyWithItsContainer)
{
    ContainersArea &containers = model.containerArea();
    for (const QString &key : {u"web"_s, u"db"_s, u"legacy-php"_s, u"static"_s, u"cache"_s})
        containers.addAutoStart(key);
    const auto row = [&](const QString &name) {
        for (const ContainerListItem &item : containers.containers()) {
            if (item.name == name)
                return item;
        }
        ADD_FAILURE() << "no container " << name.toStdString();
        return ContainerListItem();
    };

    // A record that shows web stopped: the delete goes without --force and the tool refuses it.
    ContainerListItem staleWeb = row(u"web"_s);
    staleWeb.state = u"stopped"_s;
    await(containers.deleteContainer(staleWeb));
    ASSERT_FALSE(model.console().lastError().isEmpty());
    await(containers.deleteContainer(row(u"db"_s)));
    await(containers.deleteContainers({row(u"legacy-php"_s), row(u"static"_s)}));
    EXPECT_EQ(model.settings().autoStartContainers(), (QSet<QString>{u"web"_s, u"cache"_s}));

    await(model.runImageArea().recreateContainer(row(u"cache"_s), u"2"_s, u"1g"_s));
    ASSERT_EQ(model.console().lastError(), QString()) << model.console().lastRawError().toStdString();
    EXPECT_EQ(model.settings().autoStartContainers(), (QSet<QString>{u"web"_s, u"cache"_s}));
}
