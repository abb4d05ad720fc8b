// stats, system df, system version, the prunes, registry sign-in, kernel set --recommended and
// export: their JSON shapes against the reference's samples and what they change.

#include "sim/SimHarness.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>

using namespace moorline::test;
using namespace moorline::test::sim;

namespace {

QJsonValue sample(const char *name)
{
    return parseJson(readFixture(QStringLiteral("container-sim/") + QString::fromUtf8(name)));
}

class NewCommands : public ::testing::Test {
  protected:
    void SetUp() override
    {
        env.setEnv(QStringLiteral("CONTAINER_SIM_STATS_INTERVAL_MS"), QStringLiteral("0"));
        env.seed();
    }
    QJsonValue jsonOf(const char *args, const QByteArray &input = {})
    {
        const SimResult r = env.run(words(args), input);
        EXPECT_EQ(r.exitCode, 0) << args << ": " << r.err.constData();
        return parseJson(r.out);
    }
    QStringList lines(const char *args)
    {
        return QString::fromUtf8(env.run(words(args)).out).split(u'\n', Qt::SkipEmptyParts);
    }
    // What a tar archive holds at path, read by the system's tar.
    static QByteArray archived(const QString &archive, const QString &path)
    {
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-xOf"), archive, path});
        tar.waitForFinished();
        return tar.readAllStandardOutput();
    }
    SimEnv env;
};

TEST_F(NewCommands, StatsSnapshotCoversTheRunningContainers)
{
    const SimResult r = env.run(words("stats --no-stream --format json"));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out.count('\n'), 1) << "one compact line";
    const QJsonArray stats = parseJson(r.out).toArray();
    QSet<QString> ids;
    for (const QJsonValue &s : stats)
        ids.insert(s.toObject().value(QStringLiteral("id")).toString());
    const QStringList running = lines("list -q");
    EXPECT_EQ(ids, QSet<QString>(running.begin(), running.end()));
    const QJsonObject web = elementWithId(stats, QStringLiteral("web"));
    expectSameShape(web, sample("stats.json").toArray().at(0));
    EXPECT_EQ(web.value(QStringLiteral("memoryLimitBytes")).toDouble(), 2147483648.0)
        << "web runs with -m 2G";

    // A stopped container asked for by name is left out; an unknown one is an error.
    EXPECT_EQ(env.run(words("stats db --no-stream --format json")).out, QByteArray("[]\n"));
    const QList<QByteArray> table = env.run(words("stats --no-stream web")).out.split('\n');
    EXPECT_EQ(table.first().simplified(),
              QByteArray("Container ID Cpu % Memory Usage Net Rx/Tx Block I/O Pids"));
    EXPECT_TRUE(table.at(1).startsWith("web ")) << table.at(1).constData();
    EXPECT_TRUE(table.at(1).contains(" / 2.00 GiB")) << table.at(1).constData();
}

TEST_F(NewCommands, SystemDfCountsWhatTheListsShow)
{
    const SimResult r = env.run(words("system df --format json"));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("{\n  \"containers\" : {\n    \"active\" : ")) << "pretty, unlike the lists";
    const QJsonObject df = parseJson(r.out).toObject();
    expectSameShape(df, sample("system-df.json"));
    const auto count = [&](const char *section, const char *key) {
        return df.value(QString::fromUtf8(section)).toObject().value(QString::fromUtf8(key)).toInt();
    };
    EXPECT_EQ(count("containers", "total"), lines("list -a -q").size());
    EXPECT_EQ(count("containers", "active"), lines("list -q").size());
    EXPECT_EQ(count("images", "total"), lines("image list -q").size());
    EXPECT_EQ(count("volumes", "total"), lines("volume list -q").size());
    EXPECT_EQ(count("volumes", "active"), count("volumes", "total")) << "every demo volume is mounted";

    ASSERT_EQ(env.run(words("volume create spare")).exitCode, 0);
    const QJsonObject after = jsonOf("system df --format json").toObject();
    const QJsonObject volumes = after.value(QStringLiteral("volumes")).toObject();
    EXPECT_EQ(volumes.value(QStringLiteral("total")).toInt(), count("volumes", "total") + 1);
    EXPECT_GT(volumes.value(QStringLiteral("reclaimable")).toDouble(), 0.0);
    const QByteArray table = env.run(words("system df")).out;
    EXPECT_TRUE(table.startsWith("TYPE           TOTAL  ACTIVE  SIZE")) << table.constData();
    EXPECT_TRUE(table.contains("\nLocal Volumes  ")) << table.constData();
}

TEST_F(NewCommands, SystemVersionListsTheServerOnlyWhileItRuns)
{
    const QJsonValue running = jsonOf("system version --format json");
    expectSameShape(running, sample("system-version.json"));
    EXPECT_EQ(running.toArray().at(0).toObject().value(QStringLiteral("version")).toString(),
              QStringLiteral("1.2.2"));
    ASSERT_EQ(env.run(words("system stop")).exitCode, 0);
    const SimResult stopped = env.run(words("system version --format json"));
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_EQ(parseJson(stopped.out).toArray().size(), 1);
}

TEST_F(NewCommands, PrunesRemoveOnlyWhatNothingUses)
{
    ASSERT_EQ(env.run(words("volume create spare")).exitCode, 0);
    ASSERT_EQ(env.run(words("network create spare-net")).exitCode, 0);
    // What was removed on stdout, the space it freed on stderr (the tool's log line).
    const SimResult volumes = env.run(words("volume prune"));
    EXPECT_EQ(volumes.out, QByteArray("spare\n"));
    EXPECT_TRUE(volumes.err.startsWith("Reclaimed ") && volumes.err.endsWith(" in disk space\n"))
        << volumes.err.constData();
    QStringList left = lines("volume list -q");
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("pgdata"), QStringLiteral("site-html"),
                                 QStringLiteral("webdata")}));

    // default is built in and backend holds the cache container.
    EXPECT_EQ(lines("network prune"), QStringList{QStringLiteral("spare-net")});
    EXPECT_EQ(lines("network list -q"), (QStringList{QStringLiteral("backend"), QStringLiteral("default")}));

    // Every demo image is tagged; with --all the one no container uses goes.
    const SimResult nothing = env.run(words("image prune"));
    EXPECT_EQ(nothing.out, QByteArray());
    EXPECT_EQ(nothing.err, QByteArray("Reclaimed Zero KB in disk space\n"));
    const SimResult all = env.run(words("image prune -a"));
    const QStringList pruned = QString::fromUtf8(all.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(pruned.size(), 2);
    EXPECT_EQ(pruned.first(), QStringLiteral("untagged docker.io/library/httpd:2.4"));
    for (const QString &line : pruned.mid(1))
        EXPECT_TRUE(line.startsWith(QStringLiteral("deleted sha256:"))) << line.toStdString();
    EXPECT_TRUE(all.err.startsWith("Reclaimed ") && all.err.endsWith(" in disk space\n"))
        << all.err.constData();
    EXPECT_FALSE(lines("image list -q").contains(QStringLiteral("httpd:2.4")));
}

// A machine's backing container: hidden from the container lists, `--all` and `prune`, shown
// by stats and inspect, and a user of its image and volume for the other prunes.
TEST_F(NewCommands, MachinesAreHiddenFromContainerListsButUseTheirImageAndVolume)
{
    ASSERT_EQ(env.run(words("stop db")).exitCode, 0);
    const SimResult made = env.run(words("sim machine --name dev-3fa91c -v mdata:/home httpd:2.4"));
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    EXPECT_EQ(made.out, QByteArray("dev-3fa91c\n"));
    EXPECT_FALSE(lines("list --all -q").contains(QStringLiteral("dev-3fa91c")));
    EXPECT_FALSE(jsonOf("list --all --format json").toString().contains(QStringLiteral("dev-3fa91c")));
    QStringList statsIds;
    for (const QJsonValue &s : jsonOf("stats --no-stream --format json").toArray())
        statsIds.append(s.toObject().value(QStringLiteral("id")).toString());
    EXPECT_TRUE(statsIds.contains(QStringLiteral("dev-3fa91c")));
    const QJsonObject inspected = jsonOf("inspect dev-3fa91c").toArray().at(0).toObject();
    EXPECT_EQ(inspected.value(QStringLiteral("configuration"))
                  .toObject()
                  .value(QStringLiteral("labels"))
                  .toObject()
                  .value(QStringLiteral("com.apple.container.plugin")),
              QStringLiteral("machine"));

    // Every other container stops and goes; the machine runs on with its volume and image.
    EXPECT_FALSE(lines("stop --all").contains(QStringLiteral("dev-3fa91c")));
    EXPECT_FALSE(lines("prune").contains(QStringLiteral("dev-3fa91c")));
    EXPECT_EQ(lines("list --all -q"), QStringList());
    QStringList volumes = lines("volume prune");
    volumes.sort();
    EXPECT_EQ(volumes, (QStringList{QStringLiteral("pgdata"), QStringLiteral("site-html"),
                                    QStringLiteral("webdata")}));
    EXPECT_EQ(lines("volume list -q"), QStringList{QStringLiteral("mdata")});
    EXPECT_FALSE(lines("image prune -a").contains(QStringLiteral("untagged docker.io/library/httpd:2.4")));
    const QJsonObject status =
        jsonOf("inspect dev-3fa91c").toArray().at(0).toObject().value(QStringLiteral("status")).toObject();
    EXPECT_EQ(status.value(QStringLiteral("state")), QStringLiteral("running"));
}

// Every file under root, read whole.
QByteArray allFiles(const QString &root)
{
    QByteArray bytes;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

TEST_F(NewCommands, RegistrySignInUnlocksPrivateImagesAndKeepsNoPassword)
{
    const char *const pull = "image pull --progress none registry.example.com/acme/billing:2.1";
    EXPECT_EQ(env.run(words(pull)).exitCode, 1) << "a private image needs a sign-in";
    const SimResult wrong =
        env.run(words("registry login -u demo --password-stdin registry.example.com"), "nope\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.err.startsWith("Error: unauthorized: ")) << wrong.err.constData();

    const SimResult login =
        env.run(words("registry login -u demo --password-stdin registry.example.com"), "  demo-secret\n");
    EXPECT_EQ(login.exitCode, 0) << login.err.constData();
    EXPECT_TRUE(login.out.isEmpty());
    EXPECT_EQ(login.err, QByteArray("Login succeeded\n"));
    EXPECT_FALSE(allFiles(env.root()).contains("demo-secret")) << "only a hash is kept";
    EXPECT_EQ(env.run(words(pull)).exitCode, 0);

    ASSERT_EQ(env.run(words("registry login -u alice --password-stdin docker.io"), "pw").exitCode, 0);
    const QJsonValue list = jsonOf("registry list --format json");
    expectSameShape(list, sample("registry-list.json"));
    const QJsonObject docker = elementWithId(list, QStringLiteral("registry-1.docker.io"));
    EXPECT_EQ(docker.value(QStringLiteral("name")).toString(), QStringLiteral("registry-1.docker.io"));
    EXPECT_EQ(docker.value(QStringLiteral("username")).toString(), QStringLiteral("alice"));

    const SimResult logout = env.run(words("registry logout registry.example.com"));
    EXPECT_EQ(logout.exitCode, 0);
    EXPECT_TRUE(logout.out.isEmpty() && logout.err.isEmpty());
    EXPECT_EQ(lines("registry list -q"), QStringList{QStringLiteral("registry-1.docker.io")});
    ASSERT_EQ(env.run(words("image delete registry.example.com/acme/billing:2.1")).exitCode, 0);
    EXPECT_EQ(env.run(words(pull)).exitCode, 1) << "signed out again";
}

TEST(KernelSet, RecommendedRefusesAnInstalledKernelUnlessForced)
{
    SimEnv env;
    ASSERT_EQ(env.run(words("system start --disable-kernel-install")).exitCode, 0);
    SimResult r = env.run(words("system kernel set --recommended"));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty() && r.err.isEmpty());
    EXPECT_TRUE(QFileInfo(env.root() + QStringLiteral("/kernels/default.kernel-arm64")).isSymLink());
    r = env.run(words("system kernel set --recommended"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("Error: Error Domain=NSCocoaErrorDomain Code=516 ")) << r.err.constData();
    EXPECT_EQ(env.run(words("system kernel set --recommended --force")).exitCode, 0);
}

} // namespace

// Each container's own disk: what its commands wrote survives stop and start, not delete; export
// gives it as a tar archive, and an older tool refuses a running container.
TEST_F(NewCommands, ExportGivesTheContainersOwnFilesAsATarArchive)
{
    ASSERT_EQ(
        env.run({QStringLiteral("exec"), QStringLiteral("web"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("echo one > /root/a; echo two >> /root/a; echo vol > /var/cache/nginx/b")})
            .exitCode,
        0);
    EXPECT_EQ(env.run(words("exec web cat /root/a")).out, "one\ntwo\n");
    ASSERT_EQ(env.run(words("stop web")).exitCode, 0);
    ASSERT_EQ(env.run(words("start web")).exitCode, 0);
    const QString file = env.scratch() + QStringLiteral("/web.tar");
    SimResult r = env.run({QStringLiteral("export"), QStringLiteral("-o"), file, QStringLiteral("web")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_EQ(archived(file, QStringLiteral("root/a")), "one\ntwo\n");
    EXPECT_EQ(archived(file, QStringLiteral("etc/hostname")), "web\n");
    // Written to a volume, it is not on the container's own disk.
    EXPECT_EQ(archived(file, QStringLiteral("var/cache/nginx/b")), QByteArray());
    // Without -o the archive is the standard output; an existing file is replaced.
    EXPECT_EQ(env.run(words("export web")).out, [&] {
        QFile tar(file);
        return tar.open(QIODevice::ReadOnly) ? tar.readAll() : QByteArray();
    }());

    env.setEnv(QStringLiteral("CONTAINER_SIM_EXPORT_STOPPED_ONLY"), QStringLiteral("1"));
    r = env.run(words("export web"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "Error: failed to export container (cause: \"invalidState: \"container web must be stopped "
              "to be exported\"\")\n");
    EXPECT_EQ(env.run(words("export db")).exitCode, 0); // stopped
    r = env.run(words("export nope"));
    EXPECT_EQ(r.err,
              "Error: failed to export container (cause: \"notFound: \"container nope not found\"\")\n");

    // A new container under the same name starts with a disk of its own.
    ASSERT_EQ(env.run(words("delete --force web")).exitCode, 0);
    ASSERT_EQ(env.run(words("run -d --name web nginx")).exitCode, 0);
    EXPECT_NE(env.run(words("exec web cat /root/a")).exitCode, 0);
}

// A fault may skip the first calls of its command and stop after a number of them; a reference
// by digest gives the image a container of that repository was made from.
TEST_F(NewCommands, FaultsCountCallsAndReferencesByDigestFindTheImageAContainerHas)
{
    env.setEnv(QStringLiteral("CONTAINER_SIM_FAULTS"),
               QStringLiteral(R"({"list": {"exit": 3, "stderr": "boom\n", "after": 1, "times": 2}})"));
    QList<int> codes;
    for (int i = 0; i < 4; ++i)
        codes.append(env.run(words("list -q")).exitCode);
    EXPECT_EQ(codes, (QList<int>{0, 3, 3, 0}));
    env.setEnv(QStringLiteral("CONTAINER_SIM_FAULTS"), QString());

    const QJsonObject web = jsonOf("inspect web").toArray().first().toObject();
    const QString digest = web.value(u"configuration")
                               .toObject()
                               .value(u"image")
                               .toObject()
                               .value(u"descriptor")
                               .toObject()
                               .value(u"digest")
                               .toString();
    ASSERT_TRUE(digest.startsWith(u"sha256:"));
    SimResult r = env.run({QStringLiteral("create"), QStringLiteral("--name"), QStringLiteral("pinned"),
                           QStringLiteral("nginx@") + digest});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject image = jsonOf("inspect pinned")
                                  .toArray()
                                  .first()
                                  .toObject()
                                  .value(u"configuration")
                                  .toObject()
                                  .value(u"image")
                                  .toObject();
    EXPECT_EQ(image.value(u"reference").toString(), QStringLiteral("docker.io/library/nginx@") + digest);
    EXPECT_EQ(image.value(u"descriptor").toObject().value(u"digest").toString(), digest);
    r = env.run({QStringLiteral("create"), QStringLiteral("nginx@sha256:") + QString(64, u'2')});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("404 Not Found")) << r.err.constData();
}
