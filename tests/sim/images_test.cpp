// Pulling, the catalog override, reference normalisation and the older list shapes.

#include "sim/SimHarness.h"

#include <QFile>
#include <QRegularExpression>

using namespace moorline::test;
using namespace moorline::test::sim;

namespace {

class Images : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(env.run(words("system start --enable-kernel-install")).exitCode, 0); }
    SimEnv env;
};

TEST_F(Images, PullWritesPlainProgressOnStderrOnly)
{
    const SimResult r = env.run(words("image pull nginx"));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty());
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.first(), QByteArray("[1/2] Fetching image [0s]"));
    const QRegularExpression plain(
        QStringLiteral("^\\[[12]/2\\] (Fetching image|Unpacking image for platform [a-z0-9/]+)( \\d+%)?( "
                       "\\([^)]*\\))? \\[\\d+s\\]$"));
    for (const QByteArray &line : lines) {
        EXPECT_TRUE(plain.match(QString::fromUtf8(line)).hasMatch()) << line.constData();
        EXPECT_FALSE(line.contains('\r') || line.contains('\x1b'));
    }
    EXPECT_TRUE(lines.last().startsWith("[2/2] Unpacking image for platform linux/"));

    const QJsonValue images = parseJson(env.run(words("image list --format json")).out);
    const QJsonObject nginx = images.toArray().at(0).toObject();
    EXPECT_EQ(
        nginx.value(QStringLiteral("configuration")).toObject().value(QStringLiteral("name")).toString(),
        QStringLiteral("docker.io/library/nginx:latest"));
    EXPECT_EQ(nginx.value(QStringLiteral("variants")).toArray().size(), 6) << "a pull fetches every platform";
    EXPECT_EQ(env.run(words("image list -q")).out, QByteArray("nginx:latest\n"));
    EXPECT_TRUE(QFile::exists(env.root() + QStringLiteral("/snapshots/") +
                              nginx.value(QStringLiteral("variants"))
                                  .toArray()
                                  .at(0)
                                  .toObject()
                                  .value(QStringLiteral("digest"))
                                  .toString()
                                  .mid(7) +
                              QStringLiteral("/snapshot")));
}

TEST_F(Images, CatalogFileAddsImagesAndChangesDigests)
{
    const QByteArray digest = "sha256:" + QByteArray(64, 'a');
    const QString catalog = env.scratch() + QStringLiteral("/catalog.json");
    QFile file(catalog);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"127.0.0.1:5000/team/app:1.2\": {\"digest\": \"" + digest +
               "\", \"config\": {\"Cmd\": [\"/app\"]}}, \"nginx\": {\"digest\": \"" + digest + "\"}}");
    file.close();
    env.setEnv(QStringLiteral("CONTAINER_SIM_CATALOG"), catalog);

    ASSERT_EQ(env.run(words("image pull 127.0.0.1:5000/team/app:1.2")).exitCode, 0);
    ASSERT_EQ(env.run(words("image pull nginx:latest")).exitCode, 0);
    const QJsonValue inspect =
        parseJson(env.run(words("image inspect 127.0.0.1:5000/team/app:1.2 nginx")).out);
    for (const QJsonValue &image : inspect.toArray())
        EXPECT_EQ(image.toObject()
                      .value(QStringLiteral("configuration"))
                      .toObject()
                      .value(QStringLiteral("descriptor"))
                      .toObject()
                      .value(QStringLiteral("digest"))
                      .toString(),
                  QString::fromLatin1(digest));
    const SimResult missing = env.run(words("image pull 127.0.0.1:5000/team/other:1.0"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(
        missing.err,
        QByteArray("Error: unknown: \"HTTP request to http://127.0.0.1:5000/v2/team/other/manifests/1.0 "
                   "failed with response: 404 Not Found. Reason: Unknown\"\n"));
}

TEST_F(Images, DeletePrintsFullReferencesAndReclaimedSpace)
{
    ASSERT_EQ(env.run(words("image pull alpine:3.20")).exitCode, 0);
    const SimResult r = env.run(words("image delete alpine:3.20"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, readFixture(QStringLiteral("container-cli/streams/image-delete.stdout.txt")));
    EXPECT_TRUE(r.err.startsWith("Reclaimed ") && r.err.endsWith(" in disk space\n"));
    EXPECT_EQ(env.run(words("image list --format json")).out, QByteArray("[]\n"));
}

TEST_F(Images, RunPullsOneVariantOfAMissingImage)
{
    ASSERT_EQ(env.run(words("run -d --name r1 redis:7")).exitCode, 0);
    const QJsonValue images = parseJson(env.run(words("image list --format json")).out);
    ASSERT_EQ(images.toArray().size(), 1);
    const QJsonArray variants = images.toArray().at(0).toObject().value(QStringLiteral("variants")).toArray();
    ASSERT_EQ(variants.size(), 1);
    EXPECT_EQ(variants.at(0)
                  .toObject()
                  .value(QStringLiteral("platform"))
                  .toObject()
                  .value(QStringLiteral("architecture"))
                  .toString(),
              QStringLiteral("arm64"));
}

TEST(LegacyShapes, ListsAndStatusUseThePre10Forms)
{
    SimEnv env;
    env.seed();
    env.setEnv(QStringLiteral("CONTAINER_SIM_LEGACY"), QStringLiteral("1"));
    const SimResult list = env.run(words("list --all --format json"));
    ASSERT_EQ(list.exitCode, 0);
    const QJsonValue reference =
        parseJson(readFixture(QStringLiteral("container-cli/legacy-pre-1.0/container-list.0.12.json")));
    const QJsonValue ours = parseJson(list.out);
    expectSameShape(elementWithId(ours, QStringLiteral("web")),
                    elementWithId(reference, QStringLiteral("web")));
    EXPECT_TRUE(list.out.startsWith("[{\"status\":\""));
    EXPECT_TRUE(list.out.contains("{\"status\":\"running\",\"configuration\":{\"capAdd\""));
    EXPECT_TRUE(elementWithId(ours, QStringLiteral("web")).value(QStringLiteral("startedDate")).isDouble());

    const QJsonValue images = parseJson(env.run(words("image list --format json")).out);
    const QJsonObject first = images.toArray().at(0).toObject();
    EXPECT_EQ(first.keys(), (QStringList{QStringLiteral("descriptor"), QStringLiteral("fullSize"),
                                         QStringLiteral("reference")}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)? (KB|MB|GB)$"))
                    .match(first.value(QStringLiteral("fullSize")).toString())
                    .hasMatch());

    const QByteArray status = env.run(words("system status")).out;
    const QByteArray sample =
        readFixture(QStringLiteral("container-cli/legacy-pre-1.0/system-status-running.0.5-0.9.txt"));
    ASSERT_EQ(status.count('\n'), sample.count('\n'));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(status.split('\n').at(i).split(':').first(), sample.split('\n').at(i).split(':').first());
    EXPECT_TRUE(status.startsWith("apiserver is running\n"));
}

} // namespace
