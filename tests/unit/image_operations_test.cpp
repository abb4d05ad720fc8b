// Image operations over a fake tool: the pull's progress line, in-use refusal, delete, the
// local digest and the update decision against a registry played by a loopback server.
#include "state/window/ContainerViewModel.h"
#include "support/FakeTools.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;
using moorline::test::HttpResponse;

namespace {

const QString ellipsis = QString(QChar(0x2026));

class ImageOperations : public ::testing::Test {
  protected:
    ImageOperations()
    {
        Endpoints endpoints;
        endpoints.scheme = u"http"_s;
        endpoints.dockerHubRegistryAPI = registry.hostAndPort();
        model = std::make_unique<ContainerViewModel>(ViewModelServices{tool, clock, endpoints, nullptr});
    }
    ImagesArea &images() { return model->imageArea(); }
    CommandConsole &console() { return model->console(); }
    // The registry's answer for a repository's "latest" tag.
    void remoteDigest(const QString &repository, const QByteArray &digest)
    {
        registry.setRoute(u"/v2/"_s + repository + u"/manifests/latest"_s,
                          HttpResponse{200, "{}", {{"Docker-Content-Digest", digest}}});
    }

    test::TempHome home;
    test::LoopbackHttpServer registry;
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::shared_ptr<test::RecordingToolRunner> tool = std::make_shared<test::RecordingToolRunner>();
    std::unique_ptr<ContainerViewModel> model;
};

} // namespace

TEST(ProgressLine, IsTheLastNonEmptyLineOfAChunk)
{
    const QList<QPair<QString, std::optional<QString>>> cases{
        {u"a\nb\n\n"_s, u"b"_s},
        {u"\n\n"_s, std::nullopt},
        {QString(), std::nullopt},
        {u"[1/2] 9%\r[1/2] 48% \r"_s, u"[1/2] 48% "_s},
        {u"one\u2028two\u0085"_s, u"two"_s},
        {u"x\vy\f"_s, u"y"_s},
        {u"  spaced  "_s, u"  spaced  "_s},
    };
    for (const auto &[chunk, expected] : cases)
        EXPECT_EQ(lastProgressLine(chunk), expected) << chunk.toStdString();
}

TEST(ProgressLine, PercentageAndTheSignInRefusal)
{
    const QList<QPair<QString, std::optional<int>>> cases{
        {u"[1/2] Fetching image 48% (3 of 7 blobs, 12.3 MB/45.6 MB, 2.1 MB/s) [1s]"_s, 48},
        {u"[2/2] Unpacking image for platform linux/arm64 100% (1,204 entries, 33.0 MB) [4s]"_s, 100},
        {u"Fetching image 12.5% [1s]"_s, 12},
        {u"[1/2] Fetching image [0s]"_s, std::nullopt},
        {u"[1/2] Fetching image (3 of 7 blobs) [1s]"_s, std::nullopt},
        {u"at 250% speed"_s, std::nullopt},
        {u"x%y"_s, std::nullopt},
        {u"Pulling redis…"_s, std::nullopt},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(progressPercent(line), expected) << line.toStdString();

    EXPECT_TRUE(pullWantsSignIn(
        u"Error: unauthorized: \"HTTP request to https://registry.example.com/v2/acme/"
        u"billing/manifests/2.1 failed with response: 401 Unauthorized. Reason: Unknown\""_s));
    EXPECT_FALSE(
        pullWantsSignIn(u"Error: unknown: \"HTTP request to https://docker.io/v2/x/manifests/1 failed "
                        u"with response: 404 Not Found. Reason: Unknown\""_s));
}

// A pull runs under its reference; the same image under another spelling counts as running.
TEST_F(ImageOperations, APullIsKnownToRunUnderEverySpellingOfItsImage)
{
    QCoro::Task<> pull = images().pullImage(u"redis"_s);
    EXPECT_EQ(images().pullingReferences(), QStringList{u"redis"_s});
    for (const QString &same : {u"redis"_s, u"redis:latest"_s, u"docker.io/library/redis:latest"_s})
        EXPECT_TRUE(images().isPulling(same)) << same.toStdString();
    for (const QString &other : {u"redis:7"_s, u"bitnami/redis"_s, u"ghcr.io/library/redis"_s})
        EXPECT_FALSE(images().isPulling(other)) << other.toStdString();
    await(std::move(pull));
    EXPECT_EQ(images().pullingReferences(), QStringList());
    EXPECT_FALSE(images().isPulling(u"redis"_s));
}

TEST_F(ImageOperations, PullShowsProgressThenTheResultAndReloadsTheList)
{
    tool->setTable({{u"image pull nginx"_s, {{0, {}, "Error line\n", {"a\nb\n\n", "\n\n", "c\r"}}}}});
    QStringList shown;
    QList<bool> pulling;
    QObject::connect(&images(), &ImagesArea::pullStatusTextChanged, &images(),
                     [&] { shown.append(images().pullStatusText()); });
    QObject::connect(&images(), &ImagesArea::isPullingImageChanged, &images(),
                     [&] { pulling.append(images().isPullingImage()); });

    await(images().pullImage(u"nginx"_s));

    EXPECT_EQ(shown,
              (QStringList{u"Pulling nginx"_s + ellipsis, u"b"_s, u"c"_s, u"Error line"_s, QString()}));
    EXPECT_EQ(pulling, (QList<bool>{true, false}));
    EXPECT_EQ(console().lastCommand(), u"container image pull nginx"_s);
    EXPECT_EQ(console().lastOutput(), u"a\nb\n\n\n\nc\r"_s);
    EXPECT_EQ(console().lastRawError(), u"Error line\n"_s);
    EXPECT_EQ(console().lastError(), QString());
    ASSERT_EQ(console().logEntries().size(), 1); // the streamed run's own entry; the reload is quiet
    EXPECT_EQ(tool->calls(), (QStringList{u"image pull nginx"_s, u"image list --format json"_s}));
}

TEST_F(ImageOperations, FailedPullShowsTheMessageAndStillReloads)
{
    tool->setTable({{u"image pull nosuch"_s, {{1, {}, "Error: notFound: \"nosuch\"\n"}}}});
    await(images().pullImage(u"nosuch"_s));
    EXPECT_FALSE(images().isPullingImage());
    EXPECT_EQ(images().pullStatusText(), QString());
    EXPECT_EQ(console().lastRawError(), u"Error: notFound: \"nosuch\"\n"_s);
    EXPECT_EQ(console().lastError(), u"Error: notFound: \"nosuch\""_s); // no store hint without its digest
    EXPECT_EQ(tool->calls().last(), u"image list --format json"_s);
}

TEST_F(ImageOperations, AReferenceThatReadsAsAnOptionIsNeverPulled)
{
    for (const auto &[reference, shown] :
         {std::pair(u"-x"_s, u"-x"_s), std::pair(u"  --help"_s, u"'  --help'"_s)}) {
        SCOPED_TRACE(reference.toStdString());
        await(images().pullImage(reference));
        EXPECT_TRUE(tool->calls().isEmpty());
        EXPECT_FALSE(images().isPullingImage());
        EXPECT_EQ(console().lastCommand(), u"container image pull "_s + shown);
        EXPECT_TRUE(console().lastError().contains(u"would read it as an option"_s))
            << console().lastError().toStdString();
    }
}

// The refusal names the containers that use the image, from the window's list.
TEST_F(ImageOperations, AnImageInUseIsRefusedWithoutRunningTheTool)
{
    tool->setTable({{u"list --all --format json"_s,
                     {{0, R"([{"configuration":{"id":"web","image":{"reference":"nginx"}},"id":"web",
                             "status":{"state":"running"}},
                            {"configuration":{"id":"api","image":{"reference":"nginx"}},"id":"api",
                             "status":{"state":"stopped"}}])"}}}});
    await(model->containerArea().refreshContainers(ReloadRecording::Silent,
                                                   RunningContainers::LeaveRemembered));
    ASSERT_EQ(model->containerArea().containers().size(), 2);
    ASSERT_EQ(model->containerArea().containers().first().image, u"nginx"_s);
    const int callsBefore = tool->calls().size();

    ImageListItem exact{u"id1"_s, u"nginx"_s, u"1 MB"_s, {}};
    ImageListItem tagged{u"id2"_s, u"nginx:latest"_s, u"1 MB"_s, {}};
    EXPECT_TRUE(images().isImageInUse(exact));
    EXPECT_FALSE(images().isImageInUse(tagged)); // no normalisation: other text, other image

    images().reportImageInUse(exact);
    const QString message = u"Image is used by containers web, api and cannot be deleted."_s;
    EXPECT_EQ(console().lastCommand(), u"container image delete nginx"_s);
    EXPECT_EQ(console().lastOutput(), QString());
    EXPECT_EQ(console().lastRawError(), message);
    EXPECT_EQ(console().lastError(), message);
    ASSERT_EQ(console().logEntries().size(), 1);
    EXPECT_EQ(console().logEntries().last().error, message);
    EXPECT_EQ(tool->calls().size(), callsBefore);
}

TEST_F(ImageOperations, DeleteRunsByReferenceAndReloads)
{
    tool->setTable({{u"image delete *"_s, {{1, {}, "Error: failed to delete one or more images\n"}}}});
    await(images().deleteImage(ImageListItem{u"abc"_s, u"redis:7"_s, {}, {}}));
    EXPECT_EQ(tool->calls(), (QStringList{u"image delete redis:7"_s, u"image list --format json"_s}));
    EXPECT_EQ(console().lastCommand(), u"container image delete redis:7"_s);
    EXPECT_FALSE(console().lastError().isEmpty());
    EXPECT_EQ(console().logEntries().size(), 1);
}

TEST_F(ImageOperations, LocalDigestAsksWithTheFormatOptionOnlyWhenThePlainInspectIsRefused)
{
    const QByteArray usage =
        "Error: Missing expected argument '<images> ...'\nUsage: container image inspect\n";
    struct Case {
        test::ToolTable table;
        std::optional<QString> expected;
        int calls;
    };
    const QList<Case> cases{
        // Today's tool: inspect has no format option and prints a JSON array.
        {{{u"image inspect app"_s,
           {{0, R"([{"configuration":{"descriptor":{"digest":"sha256:new"}},"id":"x"}])"}}}},
         u"sha256:new"_s,
         1},
        // A tool that wants the option prints the object alone with it.
        {{{u"image inspect app"_s, {{64, {}, usage}}},
          {u"image inspect app --format json"_s, {{0, R"({"descriptor":{"digest":"sha256:old"}})"}}}},
         u"sha256:old"_s,
         2},
        // Any other failure is not retried; the output is read as it is.
        {{{u"image inspect app"_s, {{1, R"([{"digest":"sha256:d"}])", "Error: x\n"}}}}, u"sha256:d"_s, 1},
        {{{u"image inspect app"_s, {{0, "[]"}}}}, std::nullopt, 1},
        {{{u"image inspect app"_s, {{0, R"(["sha256:x"])"}}}}, std::nullopt, 1},
        {{{u"image inspect app"_s, {{0, "not json"}}}}, std::nullopt, 1},
        {{{u"image inspect app"_s, {{64, {}, usage}}},
          {u"image inspect app --format json"_s, {{1, {}, "Error\n"}}}},
         std::nullopt,
         2},
    };
    for (const Case &c : cases) {
        auto runner = std::make_shared<test::RecordingToolRunner>(c.table);
        ContainerViewModel local(ViewModelServices{runner, clock, Endpoints{}, nullptr});
        EXPECT_EQ(await(local.imageArea().localImageDigest(u"app"_s)), c.expected)
            << runner->calls().join(u" | "_s).toStdString();
        EXPECT_EQ(runner->calls().size(), c.calls);
        EXPECT_EQ(runner->calls().first(), u"image inspect app"_s);
        EXPECT_TRUE(local.console().logEntries().isEmpty()); // information only: nothing recorded
    }
}

TEST(ImageDigest, ReadsTheKnownPathsInOrder)
{
    const QList<QPair<const char *, std::optional<QString>>> cases{
        {R"({"digest":"a","Digest":"b","descriptor":{"digest":"c"}})", u"a"_s},
        {R"({"digest":null,"Digest":"b"})", u"b"_s},
        {R"({"digest":5})", u"5.0"_s},
        {R"({"digest":true})", u"true"_s},
        {R"({"digest":"","Digest":"b"})", QString()},
        {R"({"digest":{},"descriptor":{"Digest":"d"}})", u"d"_s},
        // "descriptor" that is not an object is skipped; the "image" paths follow.
        {R"({"descriptor":"sha256:x","image":{"digest":[1],"Digest":"e"}})", u"e"_s},
        {R"({"image":{"descriptor":{"digest":"f"}}})", u"f"_s},
        {R"({"image":{"descriptor":{"Digest":2.5}}})", u"2.5"_s},
        // The 1.x tool's place comes last.
        {R"({"configuration":{"descriptor":{"digest":"g"}},"image":{"Digest":"h"}})", u"h"_s},
        {R"({"configuration":{"descriptor":{"digest":"g"}},"id":"hex"})", u"g"_s},
        {R"({"configuration":{"descriptor":{"Digest":"g"}}})", std::nullopt},
        {R"({"id":"hex"})", std::nullopt},
    };
    for (const auto &[json, expected] : cases)
        EXPECT_EQ(imageDigest(test::jsonObject(json)), expected) << json;
}

TEST(ImageDigest, ContainerDigestIsTheImageDescriptorOfItsConfiguration)
{
    EXPECT_EQ(containerImageDigest(
                  test::jsonObject(R"({"configuration":{"image":{"descriptor":{"digest":"sha256:a"}}}})")),
              u"sha256:a"_s);
    EXPECT_EQ(containerImageDigest(test::jsonObject(
                  R"({"configuration":{"image":{"descriptor":{"digest":null,"Digest":"b"}}}})")),
              u"b"_s);
    EXPECT_EQ(
        containerImageDigest(test::jsonObject(R"({"configuration":{"image":{"descriptor":"sha256:a"}}})")),
        std::nullopt);
    EXPECT_EQ(containerImageDigest(test::jsonObject(R"({"image":{"descriptor":{"digest":"sha256:a"}}})")),
              std::nullopt);
}

TEST_F(ImageOperations, UpdateDecisionComparesLocalAndContainerDigestWithTheRegistrys)
{
    remoteDigest(u"library/app"_s, "sha256:remote");
    struct Case {
        std::optional<QString> local;
        std::optional<QString> container;
        bool upToDate;
    };
    const QList<Case> cases{
        {u"sha256:remote"_s, std::nullopt, true},  {u"sha256:old"_s, u"sha256:remote"_s, true},
        {std::nullopt, u"sha256:remote"_s, true},  {u"sha256:old"_s, u"sha256:other"_s, false},
        {u"SHA256:REMOTE"_s, std::nullopt, false},
    };
    for (const Case &c : cases) {
        const int logBefore = console().logEntries().size();
        const int callsBefore = tool->calls().size();
        await(images().updateImage(u"app"_s, c.local, c.container));
        const QList<LogEntry> log = console().logEntries().mid(logBefore);
        const QStringList calls = tool->calls().mid(callsBefore);
        if (c.upToDate) {
            EXPECT_EQ(console().lastCommand(), u"image update check app"_s);
            EXPECT_EQ(console().lastOutput(), u"Image is up to date: app"_s);
            EXPECT_EQ(log.size(), 1);
            EXPECT_EQ(calls, c.local ? QStringList() : QStringList{u"image inspect app"_s});
        } else {
            ASSERT_EQ(log.size(), 2);
            EXPECT_EQ(log.at(0).command, u"container image pull app"_s);
            EXPECT_EQ(log.at(0).output, u"Updating image: app"_s);
            EXPECT_EQ(log.at(1).command, u"container image pull app"_s);
            EXPECT_EQ(calls, (QStringList{u"image pull app"_s, u"image list --format json"_s}));
        }
    }
}

TEST_F(ImageOperations, UnverifiableDigestPullsAnywayWithTheReason)
{
    // No route: the registry answers 404.
    await(images().updateImage(u"missing"_s, u"sha256:x"_s, std::nullopt));
    const QList<LogEntry> log = console().logEntries();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).command, u"image update check missing"_s);
    EXPECT_EQ(log.at(0).output, u"Unable to verify remote digest (not found). Pulling missing"_s + ellipsis);
    EXPECT_EQ(log.at(0).error, QString());
    EXPECT_EQ(log.at(1).command, u"container image pull missing"_s);
    EXPECT_EQ(tool->calls(), (QStringList{u"image pull missing"_s, u"image list --format json"_s}));
}

// A registry that wants more than anonymous access: its challenge leads to no token. Signed in
// to it (the tool's registry list names it), the check says why it cannot tell; otherwise it
// passes the challenge on. Either way the tool pulls, with its own credentials.
TEST_F(ImageOperations, AChallengeFromASignedInRegistrySaysTheCheckIsAnonymous)
{
    const QByteArray challenge = "Bearer realm=\"http://" + registry.hostAndPort().toUtf8() +
                                 "/token\",service=\"private\",scope=\"repository:library/app:pull\"";
    registry.setRoute(u"/v2/library/app/manifests/latest"_s,
                      HttpResponse{401, "{}", {{"WWW-Authenticate", challenge}}});
    // No route for the token: the token service answers 404.
    const QByteArray signedIn = R"([{"id":")" + registry.hostAndPort().toUtf8() + R"(","name":")" +
                                registry.hostAndPort().toUtf8() + R"(","username":"me"}])";
    const struct {
        QByteArray registryList;
        QString reason;
    } cases[] = {
        {signedIn, u"sign-in required; the update check uses anonymous access"_s},
        {"[]", QString::fromUtf8(challenge)},
    };
    for (const auto &c : cases) {
        tool->setTable({{u"registry list --format json"_s, {test::Reply{0, c.registryList}}}});
        const qsizetype logBefore = console().logEntries().size();
        await(images().updateImage(u"app"_s, u"sha256:local"_s, std::nullopt));
        const QList<LogEntry> log = console().logEntries().mid(logBefore);
        ASSERT_EQ(log.size(), 2);
        EXPECT_EQ(log.at(0).output,
                  u"Unable to verify remote digest ("_s + c.reason + u"). Pulling app"_s + ellipsis);
        EXPECT_EQ(log.at(1).command, u"container image pull app"_s);
    }
}

TEST_F(ImageOperations, UpdateFromTheImagesRowUsesItsDigestElseItsId)
{
    remoteDigest(u"library/app"_s, "sha256:remote");
    ImageListItem row{u"sha256:remote"_s, u"  app \n"_s, {}, test::jsonObject(R"({"id":"sha256:remote"})")};
    await(images().updateImage(row));
    EXPECT_EQ(console().lastOutput(), u"Image is up to date: app"_s);

    row.raw = test::jsonObject(R"({"configuration":{"descriptor":{"digest":"sha256:older"}}})");
    await(images().updateImage(row));
    EXPECT_EQ(console().logEntries().at(1).output, u"Updating image: app"_s);

    const int logBefore = console().logEntries().size();
    const QStringList callsBefore = tool->calls();
    await(images().updateImage(ImageListItem{u"id"_s, u"  \n "_s, {}, {}}));
    EXPECT_EQ(console().logEntries().size(), logBefore);
    EXPECT_EQ(tool->calls(), callsBefore);
    EXPECT_EQ(registry.requestedPaths().size(), 2);
}

TEST_F(ImageOperations, ContainerUpdateUsesTheListedImageIdAndTheContainersDigest)
{
    remoteDigest(u"library/web"_s, "sha256:remote");
    tool->setTable({{u"image list --format json"_s,
                     {{0, R"([{"configuration":{"name":"web"},"id":"sha256:local"}])"}}}});
    await(images().refreshImages(ReloadRecording::Silent));
    ASSERT_EQ(images().images().size(), 1);

    ContainerListItem container;
    container.image = u"web"_s;
    container.raw =
        test::jsonObject(R"({"configuration":{"image":{"descriptor":{"digest":"sha256:remote"}}}})");
    await(images().updateContainerImage(container));
    EXPECT_EQ(console().lastOutput(), u"Image is up to date: web"_s);

    container.image.clear();
    const int logBefore = console().logEntries().size();
    await(images().updateContainerImage(container));
    EXPECT_EQ(console().logEntries().size(), logBefore);
    EXPECT_EQ(registry.requestedPaths().size(), 1);
}
