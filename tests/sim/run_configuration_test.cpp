// What `run` stores for a container: mounts, published ports, the process, its user and limits,
// and its memory, as the real tool fills them in.

#include "sim/SimHarness.h"

#include <QDir>
#include <QRegularExpression>

using namespace moorline::test;
using namespace moorline::test::sim;

namespace {

class RunConfiguration : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(env.run(words("system start --enable-kernel-install")).exitCode, 0); }

    // Runs `run -d --name <name> <options…>` and returns the stored configuration.
    QJsonObject configurationOf(const QString &name, const QStringList &options)
    {
        const SimResult r =
            env.run(QStringList{QStringLiteral("run"), QStringLiteral("-d"), QStringLiteral("--name"), name} +
                    options);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(r.out, name.toUtf8() + '\n');
        return elementWithId(parseJson(env.run({QStringLiteral("inspect"), name}).out), name)
            .value(QStringLiteral("configuration"))
            .toObject();
    }

    SimEnv env;
};

QJsonObject field(const QJsonObject &object, const char *path)
{
    QJsonValue value = object;
    for (const QString &key : QString::fromUtf8(path).split(u'.'))
        value = value.toObject().value(key);
    return value.toObject();
}

TEST_F(RunConfiguration, MountsCarryTheirType)
{
    const QString host = env.scratch() + QStringLiteral("/site");
    QDir().mkpath(host);
    const QJsonArray mounts =
        configurationOf(QStringLiteral("m1"),
                        {QStringLiteral("-v"), host + QStringLiteral(":/srv:ro"), QStringLiteral("-v"),
                         QStringLiteral("data:/data"), QStringLiteral("-v"), QStringLiteral("/cache"),
                         QStringLiteral("--tmpfs"), QStringLiteral("/tmp"), QStringLiteral("--mount"),
                         QStringLiteral("type=tmpfs,target=/run,size=64m"), QStringLiteral("alpine:3.20"),
                         QStringLiteral("sleep"), QStringLiteral("60")})
            .value(QStringLiteral("mounts"))
            .toArray();
    ASSERT_EQ(mounts.size(), 5);
    // --tmpfs first, then -v, then --mount.
    const QJsonObject tmpfs = mounts.at(0).toObject();
    EXPECT_EQ(tmpfs.value(QStringLiteral("source")).toString(), QStringLiteral("tmpfs"));
    EXPECT_TRUE(field(tmpfs, "type").contains(QStringLiteral("tmpfs")));

    const QJsonObject bind = mounts.at(1).toObject();
    EXPECT_EQ(bind.value(QStringLiteral("source")).toString(), QDir::cleanPath(host));
    EXPECT_TRUE(field(bind, "type").contains(QStringLiteral("virtiofs")));
    EXPECT_EQ(bind.value(QStringLiteral("options")).toArray(), QJsonArray{QStringLiteral("ro")});

    const QJsonObject named = mounts.at(2).toObject();
    EXPECT_EQ(field(named, "type.volume").value(QStringLiteral("name")).toString(), QStringLiteral("data"));
    EXPECT_EQ(named.value(QStringLiteral("source")).toString(),
              env.root() + QStringLiteral("/volumes/data/volume.img"));

    // An anonymous volume is named by a bare UUID and carries the anonymous label.
    const QJsonObject anonymous = mounts.at(3).toObject();
    const QString uuid = field(anonymous, "type.volume").value(QStringLiteral("name")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"))
                    .match(uuid)
                    .hasMatch())
        << uuid.toStdString();
    EXPECT_EQ(anonymous.value(QStringLiteral("source")).toString(),
              env.root() + QStringLiteral("/volumes/") + uuid + QStringLiteral("/volume.img"));
    const QJsonObject volume =
        parseJson(env.run({QStringLiteral("volume"), QStringLiteral("inspect"), uuid}).out)
            .toArray()
            .at(0)
            .toObject();
    EXPECT_TRUE(field(volume, "configuration.labels")
                    .contains(QStringLiteral("com.apple.container.resource.anonymous")));

    // --mount type=tmpfs has an empty source and its size in bytes.
    const QJsonObject sized = mounts.at(4).toObject();
    EXPECT_EQ(sized.value(QStringLiteral("source")).toString(), QString());
    EXPECT_EQ(sized.value(QStringLiteral("options")).toArray(), QJsonArray{QStringLiteral("size=67108864")});
}

TEST_F(RunConfiguration, PublishedPortsCarryAddressProtocolAndCount)
{
    const QJsonArray ports =
        configurationOf(QStringLiteral("p1"), words("-p 8080:80 -p 127.0.0.1:9000-9002:7000-7002/UDP "
                                                    "-p [::1]:8443:443 nginx"))
            .value(QStringLiteral("publishedPorts"))
            .toArray();
    ASSERT_EQ(ports.size(), 3);
    const auto port = [](const char *address, int host, int container, int count, const char *proto) {
        return QJsonObject{{QStringLiteral("containerPort"), container},
                           {QStringLiteral("count"), count},
                           {QStringLiteral("hostAddress"), QString::fromUtf8(address)},
                           {QStringLiteral("hostPort"), host},
                           {QStringLiteral("proto"), QString::fromUtf8(proto)}};
    };
    EXPECT_EQ(ports.at(0).toObject(), port("0.0.0.0", 8080, 80, 1, "tcp"));
    EXPECT_EQ(ports.at(1).toObject(), port("127.0.0.1", 9000, 7000, 3, "udp"));
    EXPECT_EQ(ports.at(2).toObject(), port("::1", 8443, 443, 1, "tcp"));
}

struct ProcessCase {
    const char *options; // after `run -d --name <name>`
    const char *executable;
    const char *arguments; // joined by '|'
};

void PrintTo(const ProcessCase &c, std::ostream *os)
{
    *os << c.options;
}

class InitProcess : public RunConfiguration, public ::testing::WithParamInterface<ProcessCase> {};

TEST_P(InitProcess, TakesEntrypointAndCommandLikeTheTool)
{
    const QJsonObject process = configurationOf(QStringLiteral("proc"), words(GetParam().options))
                                    .value(QStringLiteral("initProcess"))
                                    .toObject();
    EXPECT_EQ(process.value(QStringLiteral("executable")).toString(),
              QString::fromUtf8(GetParam().executable));
    QStringList arguments;
    for (const QJsonValue &a : process.value(QStringLiteral("arguments")).toArray())
        arguments.append(a.toString());
    EXPECT_EQ(arguments.join(u'|'), QString::fromUtf8(GetParam().arguments));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InitProcess,
    ::testing::Values(ProcessCase{"nginx", "/docker-entrypoint.sh", "nginx|-g|daemon off;"},
                      ProcessCase{"nginx nginx -T", "/docker-entrypoint.sh", "nginx|-T"},
                      // --entrypoint replaces the image's entrypoint and drops its command.
                      ProcessCase{"--entrypoint /bin/sh nginx", "/bin/sh", ""},
                      ProcessCase{"--entrypoint /bin/sh nginx -c true", "/bin/sh", "-c|true"},
                      ProcessCase{"alpine:3.20 sleep 60", "sleep", "60"},
                      ProcessCase{"alpine:3.20", "/bin/sh", ""}));

TEST_F(RunConfiguration, UserEnvironmentAndLimitsFollowTheToolsRules)
{
    const auto process = [&](const char *name, const char *options) {
        return configurationOf(QString::fromUtf8(name), words(options))
            .value(QStringLiteral("initProcess"))
            .toObject();
    };
    const QJsonObject numeric = process("u1", "--uid 5 --gid 6 alpine:3.20 sleep 60");
    EXPECT_EQ(field(numeric, "user.id"),
              (QJsonObject{{QStringLiteral("gid"), 6}, {QStringLiteral("uid"), 5}}));
    EXPECT_EQ(
        field(process("u2", "--uid 5 alpine:3.20 sleep 60"), "user.raw").value(QStringLiteral("userString")),
        QStringLiteral("5"));
    // --gid alone is a supplementary group next to the image's user (nginx-unprivileged: 101).
    const QJsonObject group = process("u3", "--gid 7 nginxinc/nginx-unprivileged:latest");
    EXPECT_EQ(group.value(QStringLiteral("supplementalGroups")).toArray(), QJsonArray{7});
    EXPECT_EQ(field(group, "user.raw").value(QStringLiteral("userString")), QStringLiteral("101"));
    EXPECT_EQ(field(process("u4", "-u nobody --uid 5 alpine:3.20 sleep 60"), "user.raw")
                  .value(QStringLiteral("userString")),
              QStringLiteral("nobody"));

    // Later values win; the stored order is arbitrary, so compare as a set.
    QStringList environment;
    for (const QJsonValue &e : process("e1", "-e A=1 -e PATH=/bin -e A=2 alpine:3.20 sleep 60")
                                   .value(QStringLiteral("environment"))
                                   .toArray())
        environment.append(e.toString());
    environment.sort();
    EXPECT_EQ(environment, (QStringList{QStringLiteral("A=2"), QStringLiteral("PATH=/bin")}));

    process("l1", "--ulimit nofile=1024:unlimited alpine:3.20 sleep 60");
    const QByteArray inspect = env.run(words("inspect l1")).out;
    EXPECT_TRUE(inspect.contains("\"hard\" : 18446744073709551615,")) << inspect.constData();
    EXPECT_TRUE(inspect.contains("\"limit\" : \"RLIMIT_NOFILE\",\n"));
}

TEST_F(RunConfiguration, MemoryWithoutUnitIsBytesAndIsCutToWholeMiB)
{
    const auto memory = [&](const char *name, const char *value) {
        return field(
                   configurationOf(QString::fromUtf8(name), {QStringLiteral("-m"), QString::fromUtf8(value),
                                                             QStringLiteral("alpine:3.20"),
                                                             QStringLiteral("sleep"), QStringLiteral("60")}),
                   "resources")
            .value(QStringLiteral("memoryInBytes"))
            .toDouble();
    };
    EXPECT_EQ(memory("a1", "1.5g"), 1610612736.0);
    EXPECT_EQ(memory("a2", "268435457"), 268435456.0);
    EXPECT_EQ(memory("a3", "300MiB"), 314572800.0);
    EXPECT_EQ(memory("a4", "1 G"), 1073741824.0);
    EXPECT_EQ(memory("a5", "209715200"), 209715200.0) << "200 MiB in bytes is enough";
}

} // namespace
