// The window's main flows, one after another, against the stand-in tool in the modes where the
// real tool surprises a front end most: lists that come back in a different order each time, and
// macOS 15, which has no `network` group. Every command line the app sends must be one the tool
// accepts; the only refusal allowed is the one that tells the app networks are missing.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/TestSupport.h"
#include "support/WatchedToolRunner.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

struct Mode {
    const char *name;
    const char *variable;
    const char *value;
    bool hasNetworks;
};

void PrintTo(const Mode &mode, std::ostream *out)
{
    *out << mode.name;
}

class MainFlows : public ::testing::TestWithParam<Mode> {
  protected:
    void SetUp() override { sim.setVariable(GetParam().variable, QString::fromUtf8(GetParam().value)); }
    void TearDown() override { test::settleListReloads(model); }

    std::optional<ContainerListItem> container(const QString &name)
    {
        await(model.containerArea().refreshContainers(ReloadRecording::Silent,
                                                      RunningContainers::LeaveRemembered));
        for (const ContainerListItem &item : model.containerArea().containers()) {
            if (item.name == name)
                return item;
        }
        return std::nullopt;
    }
    // The console shows no error after a step (the step's name is in the trace).
    void expectNoError(const char *step)
    {
        EXPECT_EQ(model.console().lastError(), QString())
            << step << ": " << model.console().lastCommand().toStdString();
    }

    test::TempHome home;
    test::SimEnvironment sim{home};
    std::shared_ptr<test::WatchedToolRunner> tool = std::make_shared<test::WatchedToolRunner>(
        std::make_shared<ContainerCLI>(QStringList{test::simToolPath()}));
    ContainerViewModel model{
        ViewModelServices{tool, std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr}};
};

TEST_P(MainFlows, EveryCommandLineIsOneTheToolAccepts)
{
    ServiceArea &service = model.serviceArea();
    ASSERT_TRUE(await(service.startService())) << model.console().lastRawError().toStdString();

    // Images: pull and read the local digest.
    await(model.imageArea().pullImage(u"nginx"_s));
    expectNoError("pull");
    EXPECT_TRUE(await(model.imageArea().localImageDigest(u"nginx"_s)).has_value());

    // Volumes: create, find its folder, keep it for the run.
    await(model.volumeArea().createVolume(u"site"_s));
    expectNoError("volume create");
    EXPECT_TRUE(await(model.volumeArea().inspectVolumeMountpoint(u"site"_s)).has_value());

    // Run an image from the sheet: a port on loopback, the named volume, a whole CPU count.
    RunImageConfig config;
    config.name = u"web"_s;
    config.detach = true;
    config.cpus = u"2"_s;
    config.memory = u"1g"_s;
    config.ports = {RunPortMapping{.hostPort = u"8080"_s, .containerPort = u"80"_s}};
    config.volumes = {RunVolumeMapping{QUuid::createUuid(), u"site"_s, u"/usr/share/nginx/html"_s, false}};
    await(model.runImageArea().runImage(u"nginx"_s, config));
    expectNoError("run image");
    std::optional<ContainerListItem> web = container(u"web"_s);
    ASSERT_TRUE(web.has_value());
    EXPECT_EQ(web->state.toLower(), u"running"_s);

    // Import a command line with value options before the image.
    await(model.commandImportArea().runImportedCommand(
        u"container run -d --name cache -m 512M -e MODE=test redis:7"_s, false, QString()));
    expectNoError("import");
    ASSERT_TRUE(container(u"cache"_s).has_value());

    // Stop, start, recreate with other resources, stop, delete.
    await(model.containerArea().stopContainer(*web));
    expectNoError("stop");
    await(model.containerArea().startContainer(*container(u"web"_s)));
    expectNoError("start");
    await(model.runImageArea().recreateContainer(*container(u"web"_s), u"1"_s, u"512m"_s));
    expectNoError("recreate");
    ASSERT_TRUE(container(u"web"_s).has_value());
    await(model.containerArea().stopContainer(*container(u"cache"_s)));
    await(model.containerArea().deleteContainer(*container(u"cache"_s)));
    expectNoError("delete");
    EXPECT_FALSE(container(u"cache"_s).has_value());

    // Networks, where the tool has them; a clear line where it has not.
    await(model.networkArea().refreshNetworks(ReloadRecording::Shown));
    if (GetParam().hasNetworks) {
        await(model.networkArea().createNetwork(u"backend"_s));
        expectNoError("network create");
        const QList<NetworkListItem> networks = model.networkArea().networks();
        const auto backend = std::find_if(networks.cbegin(), networks.cend(),
                                          [](const NetworkListItem &n) { return n.name == u"backend"_s; });
        ASSERT_NE(backend, networks.cend());
        await(model.networkArea().deleteNetwork(*backend));
        expectNoError("network delete");
    } else {
        EXPECT_TRUE(model.networkArea().networksUnsupported());
        EXPECT_TRUE(model.console().lastError().startsWith(u"Networks need macOS 26 or later."_s))
            << model.console().lastError().toStdString();
        await(model.networkArea().refreshNetworks(ReloadRecording::Silent));
    }

    await(model.serviceArea().stopService());

    const QStringList refused = tool->refused();
    const QStringList allowed =
        GetParam().hasNetworks ? QStringList{} : QStringList{u"network list --format json"_s};
    EXPECT_EQ(refused, allowed) << tool->commandLines().join(u'\n').toStdString();
}

const Mode modes[] = {
    {"ShuffledLists", "CONTAINER_SIM_SEED", "7", true},
    {"MacOS15", "CONTAINER_SIM_MACOS", "15", false},
};
INSTANTIATE_TEST_SUITE_P(Modes, MainFlows, ::testing::ValuesIn(modes),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
