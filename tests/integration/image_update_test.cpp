// Image operations end to end: the stand-in tool holds the images (its catalog given the
// digests under test) and real registries on 127.0.0.1 report theirs.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/LocalRegistry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

const QString ellipsis = QString(QChar(0x2026));

class ImagesAgainstRegistry : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!registry.skipReason().isEmpty())
            GTEST_SKIP() << "no local registry: " << registry.skipReason().toStdString();
        ASSERT_TRUE(registry.isRunning()) << registry.failure().toStdString();
        {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            closedHost = u"127.0.0.1:%1"_s.arg(probe.serverPort());
        }
        current = registry.host(u"REGISTRY_URL"_s) + u"/team/app:1.0"_s;
        stale = registry.host(u"REGISTRY_URL"_s) + u"/solo:latest"_s;
        unreachable = closedHost + u"/team/app:1.0"_s;
        // The stand-in pulls these with the digests given here.
        const QJsonObject catalog{
            {current, QJsonObject{{u"digest"_s, registry.value(u"INDEX_DIGEST"_s)}}},
            {stale,
             QJsonObject{{u"digest"_s,
                          u"sha256:0000000000000000000000000000000000000000000000000000000000000000"_s}}},
            {unreachable, QJsonObject{}}};
        const QString catalogPath = home.path() + u"/catalog.json"_s;
        QFile file(catalogPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(catalog).toJson());
        file.close();
        sim.setVariable("CONTAINER_SIM_CATALOG", catalogPath);
        ASSERT_EQ(tool({u"system"_s, u"start"_s, u"--disable-kernel-install"_s}).exitCode, 0);
        for (const QString &reference : {current, stale, unreachable})
            ASSERT_EQ(tool({u"image"_s, u"pull"_s, reference}).exitCode, 0) << reference.toStdString();
        model = std::make_unique<ContainerViewModel>(ViewModelServices{runner, clock, Endpoints{}, nullptr});
        await(model->imageArea().refreshImages(ReloadRecording::Silent));
    }
    CLIResult tool(const QStringList &args) { return await(runner->run(args)); }
    ImageListItem row(const QString &reference)
    {
        for (const ImageListItem &image : model->imageArea().images()) {
            if (image.reference == reference)
                return image;
        }
        ADD_FAILURE() << "no image row " << reference.toStdString();
        return {};
    }
    QList<LogEntry> logSince(int count) { return model->console().logEntries().mid(count); }

    test::TempHome home;
    test::SimEnvironment sim{home};
    test::LocalRegistry registry;
    QString closedHost, current, stale, unreachable;
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{test::simToolPath()});
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::unique_ptr<ContainerViewModel> model;
};

} // namespace

TEST_F(ImagesAgainstRegistry, UpToDateUpdateAndUnverifiable)
{
    ImagesArea &images = model->imageArea();
    CommandConsole &console = model->console();
    ASSERT_EQ(images.images().size(), 3);

    await(images.updateImage(row(current)));
    QList<LogEntry> log = logSince(0);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0).command, u"image update check "_s + current);
    EXPECT_EQ(log.at(0).output, u"Image is up to date: "_s + current);

    await(images.updateImage(row(stale)));
    log = logSince(1);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).output, u"Updating image: "_s + stale);
    EXPECT_EQ(log.at(1).command, u"container image pull "_s + stale);
    EXPECT_EQ(console.lastCommand(), u"container image pull "_s + stale);
    EXPECT_EQ(console.lastError(), QString());

    await(images.updateImage(row(unreachable)));
    log = logSince(3);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).command, u"image update check "_s + unreachable);
    EXPECT_EQ(log.at(0).output,
              u"Unable to verify remote digest (Connection refused). Pulling "_s + unreachable + ellipsis);
    EXPECT_EQ(log.at(1).command, u"container image pull "_s + unreachable);
    EXPECT_EQ(console.lastError(), QString());
}

TEST_F(ImagesAgainstRegistry, ContainerUpdateTrustsTheDigestItWasCreatedFrom)
{
    test::setSimKernel(*runner, home.path());
    ASSERT_FALSE(HasFatalFailure());
    const CLIResult run = tool({u"run"_s, u"-d"_s, u"--name"_s, u"web"_s, current});
    ASSERT_EQ(run.exitCode, 0) << run.stderr.toStdString();
    await(model->containerArea().refreshContainers(ReloadRecording::Silent,
                                                   RunningContainers::LeaveRemembered));
    ASSERT_EQ(model->containerArea().containers().size(), 1);
    const ContainerListItem web = model->containerArea().containers().first();

    // The listed id is the bare hex, never equal to the registry's digest; the container's
    // own record decides.
    EXPECT_EQ(await(model->imageArea().localImageDigest(current)), registry.value(u"INDEX_DIGEST"_s));
    await(model->imageArea().updateContainerImage(web));
    EXPECT_EQ(model->console().lastOutput(), u"Image is up to date: "_s + current);
    EXPECT_EQ(model->console().logEntries().size(), 1);
}

TEST_F(ImagesAgainstRegistry, ContainerUpdateComparesTheImagesDescriptorDigest)
{
    test::setSimKernel(*runner, home.path());
    ASSERT_FALSE(HasFatalFailure());
    // The container was made from an older pull; the image has been pulled again since and is
    // what the registry has now.
    const QString olderCatalog = home.path() + u"/older.json"_s;
    QFile file(olderCatalog);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QJsonDocument(QJsonObject{{current, QJsonObject{{u"digest"_s, u"sha256:"_s + QString(64, u'1')}}}})
            .toJson());
    file.close();
    const QString catalog = qEnvironmentVariable("CONTAINER_SIM_CATALOG");
    sim.setVariable("CONTAINER_SIM_CATALOG", olderCatalog);
    ASSERT_EQ(tool({u"image"_s, u"pull"_s, current}).exitCode, 0);
    ASSERT_EQ(tool({u"run"_s, u"-d"_s, u"--name"_s, u"web"_s, current}).exitCode, 0);
    sim.setVariable("CONTAINER_SIM_CATALOG", catalog);
    ASSERT_EQ(tool({u"image"_s, u"pull"_s, current}).exitCode, 0);
    await(model->imageArea().refreshImages(ReloadRecording::Silent));
    await(model->containerArea().refreshContainers(ReloadRecording::Silent,
                                                   RunningContainers::LeaveRemembered));
    ASSERT_EQ(model->containerArea().containers().size(), 1);
    const ContainerListItem web = model->containerArea().containers().first();
    ASSERT_NE(containerImageDigest(web.raw), registry.value(u"INDEX_DIGEST"_s));
    ASSERT_FALSE(row(current).id.startsWith(u"sha256:"_s)); // the tool lists the bare hex

    await(model->imageArea().updateContainerImage(web));
    EXPECT_EQ(model->console().lastOutput(), u"Image is up to date: "_s + current);
    EXPECT_EQ(model->console().logEntries().size(), 1); // nothing pulled
}

TEST_F(ImagesAgainstRegistry, CancelledPullStopsTheToolAndStillReloads)
{
    // Slow progress: the pull is cancelled as soon as its first line arrives.
    qputenv("CONTAINER_SIM_PULL_DELAY_MS", "20000");
    ASSERT_EQ(tool({u"image"_s, u"delete"_s, stale}).exitCode, 0);
    ImagesArea &images = model->imageArea();
    QObject::connect(&images, &ImagesArea::pullStatusTextChanged, &images, [&images] {
        if (images.pullStatusText().startsWith(u"[1/2]"_s))
            images.cancelPull();
    });
    await(images.pullImage(u"alpine:3.20"_s));
    EXPECT_FALSE(images.isPullingImage());
    EXPECT_EQ(images.pullStatusText(), QString());
    EXPECT_FALSE(model->console().lastError().isEmpty());
    // Reloaded: the image deleted behind the list's back is gone, the cancelled one never arrived.
    EXPECT_EQ(images.images().size(), 2);
    for (const ImageListItem &image : images.images())
        EXPECT_FALSE(image.reference.contains(u"alpine"_s));
    EXPECT_EQ(model->console().logEntries().size(), 1);
}
