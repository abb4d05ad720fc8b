// Container lifecycle, exec's interpreter, the entrypoint probe and the permission story.

#include "sim/SimHarness.h"

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace moorline::test;
using namespace moorline::test::sim;

namespace {

const char *const webRootStat =
    "stat -c '%u:%g' /var/www/html 2>/dev/null || stat -c '%u:%g' /var/www 2>/dev/null || stat -c '%u:%g' "
    "/usr/share/nginx/html 2>/dev/null || stat -c '%u:%g' /srv/http 2>/dev/null";

const char *const entrypointProbe =
    "if [ -f /usr/local/bin/entrypoint.sh ]; then cat /usr/local/bin/entrypoint.sh; exit 0; fi; if [ -f "
    "/entrypoint.sh ]; then cat /entrypoint.sh; exit 0; fi; if [ -f /docker-entrypoint.sh ]; then cat "
    "/docker-entrypoint.sh; exit 0; fi; exit 1";

class Seeded : public ::testing::Test {
  protected:
    void SetUp() override { env.seed(); }
    SimResult exec(const QString &container, const QStringList &command)
    {
        return env.run(QStringList{QStringLiteral("exec"), container} + command);
    }
    QString state(const QString &id)
    {
        const QJsonValue list = parseJson(env.run(words("list --all --format json")).out);
        return elementWithId(list, id)
            .value(QStringLiteral("status"))
            .toObject()
            .value(QStringLiteral("state"))
            .toString();
    }
    SimEnv env;
};

struct ExecCase {
    const char *container;
    QStringList command;
    int exitCode;
    const char *out;
};

void PrintTo(const ExecCase &c, std::ostream *os)
{
    *os << c.container << ' ' << c.command.join(u' ').toStdString();
}

class ExecCommands : public Seeded, public ::testing::WithParamInterface<ExecCase> {};

TEST_P(ExecCommands, AnswerWhatTheAppAsks)
{
    const ExecCase &c = GetParam();
    const SimResult r = exec(QString::fromUtf8(c.container), c.command);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray(c.out));
}

INSTANTIATE_TEST_SUITE_P(
    Interpreter, ExecCommands,
    ::testing::Values(
        ExecCase{"php-site", {QStringLiteral("id")}, 0, "uid=0(root) gid=0(root) groups=0(root)\n"},
        ExecCase{"static", {QStringLiteral("id")}, 0, "uid=101(nginx) gid=101(nginx) groups=101(nginx)\n"},
        ExecCase{"static", {QStringLiteral("id"), QStringLiteral("-u")}, 0, "101\n"},
        ExecCase{"php-site", {QStringLiteral("id"), QStringLiteral("-g")}, 0, "0\n"},
        ExecCase{"php-site",
                 {QStringLiteral("sh"), QStringLiteral("-lc"), QStringLiteral("id -u www-data 2>/dev/null")},
                 0,
                 "33\n"},
        ExecCase{"php-site",
                 {QStringLiteral("sh"), QStringLiteral("-lc"), QStringLiteral("id -g www-data 2>/dev/null")},
                 0,
                 "33\n"},
        ExecCase{"cache",
                 {QStringLiteral("sh"), QStringLiteral("-lc"), QStringLiteral("id -u www-data 2>/dev/null")},
                 1,
                 ""},
        // The entrypoint of php-apache gave its web root (a named volume) to www-data.
        ExecCase{"php-site",
                 {QStringLiteral("sh"), QStringLiteral("-lc"), QString::fromUtf8(webRootStat)},
                 0,
                 "33:33\n"},
        ExecCase{"static",
                 {QStringLiteral("sh"), QStringLiteral("-lc"), QString::fromUtf8(webRootStat)},
                 0,
                 "101:101\n"},
        ExecCase{"php-site",
                 {QStringLiteral("stat"), QStringLiteral("--format=%U:%G"), QStringLiteral("/var/www/html")},
                 0,
                 "www-data:www-data\n"},
        ExecCase{"php-site",
                 {QStringLiteral("stat"), QStringLiteral("-c"), QStringLiteral("%u"),
                  QStringLiteral("/nonexistent")},
                 1,
                 ""},
        ExecCase{"web", {QStringLiteral("no-such-binary")}, 127, ""},
        ExecCase{
            "web", {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("no-such-binary")}, 127, ""},
        ExecCase{
            "web",
            {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("false || echo fallback && exit 3")},
            3,
            "fallback\n"}));

TEST_F(Seeded, ChownOnAVolumeIsRecordedAndVisibleToStat)
{
    const QStringList chown{QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("chown -R 1000:1001 '/var/www/html'")};
    const SimResult r = exec(QStringLiteral("php-site"), chown);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(exec(QStringLiteral("php-site"), {QStringLiteral("stat"), QStringLiteral("-c"),
                                                QStringLiteral("%u:%g"), QStringLiteral("/var/www/html")})
                  .out,
              QByteArray("1000:1001\n"));
    // The owner is kept by the volume itself.
    QFile stateFile(env.root() + QStringLiteral("/sim-state.json"));
    ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
    const QJsonObject state = parseJson(stateFile.readAll()).toObject();
    EXPECT_EQ(state.value(QStringLiteral("volumes"))
                  .toObject()
                  .value(QStringLiteral("site-html"))
                  .toObject()
                  .value(QStringLiteral("owner"))
                  .toString(),
              QStringLiteral("1000:1001"));
}

TEST_F(Seeded, ChownFailsOnBindMountsAndForNonRootUsers)
{
    SimResult r = exec(QStringLiteral("web"), {QStringLiteral("sh"), QStringLiteral("-c"),
                                               QStringLiteral("chown -R 33:33 '/usr/share/nginx/html'")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              QByteArray("chown: changing ownership of '/usr/share/nginx/html': Operation not permitted\n"));
    r = exec(QStringLiteral("static"),
             {QStringLiteral("chown"), QStringLiteral("0:0"), QStringLiteral("/etc/nginx")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Operation not permitted"));
}

TEST_F(Seeded, EntrypointThatChownsABindMountStopsTheContainerWithALogLine)
{
    EXPECT_EQ(state(QStringLiteral("legacy-php")), QStringLiteral("stopped"));
    const SimResult logs = env.run(words("logs legacy-php"));
    EXPECT_EQ(logs.exitCode, 0);
    EXPECT_EQ(logs.out,
              QByteArray("chown: changing ownership of '/var/www/html': Operation not permitted\n"));

    // The override the app uses: a pass-through script mounted over the image's entrypoint.
    const QString site = env.scratch() + QStringLiteral("/site");
    QDir().mkpath(site);
    const QString script = writeScript(env.scratch(), QStringLiteral("entrypoint_php.sh"),
                                       "#!/usr/bin/env bash\nset -e\nexec \"$@\"");
    const SimResult run = env.run(
        {QStringLiteral("run"), QStringLiteral("-d"), QStringLiteral("--name"), QStringLiteral("fixed"),
         QStringLiteral("-v"), script + QStringLiteral(":/usr/local/bin/entrypoint.sh"),
         QStringLiteral("--entrypoint"), QStringLiteral("/usr/local/bin/entrypoint.sh"), QStringLiteral("-v"),
         site + QStringLiteral(":/var/www/html"), QStringLiteral("php:8.3-apache"),
         QStringLiteral("apache2-foreground")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out, QByteArray("fixed\n"));
    EXPECT_EQ(run.err, readFixture(QStringLiteral("container-cli/streams/run-detach.stderr.plain.txt")));
    EXPECT_EQ(state(QStringLiteral("fixed")), QStringLiteral("running"));
    EXPECT_FALSE(env.run(words("logs fixed")).out.contains("Operation not permitted"));
}

TEST_F(Seeded, EntrypointProbePrintsTheImagesScriptOrExitsOne)
{
    const auto probe = [&](const char *image) {
        return env.run({QStringLiteral("run"), QStringLiteral("--rm"), QStringLiteral("--entrypoint"),
                        QStringLiteral("sh"), QString::fromUtf8(image), QStringLiteral("-lc"),
                        QString::fromUtf8(entrypointProbe)});
    };
    // The list comes back in no fixed order: compare its lines as a set.
    const auto ids = [&] {
        QList<QByteArray> lines = env.run(words("list --all -q")).out.split('\n');
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const QList<QByteArray> before = ids();
    SimResult r = probe("php:8.3-apache");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("#!/bin/bash\n"));
    EXPECT_TRUE(r.out.contains("chown -R www-data:www-data /var/www/html\n"));
    r = probe("nginx");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("#!/bin/sh\n"));
    r = probe("httpd:2.4");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(ids(), before) << "--rm containers are removed";
}

TEST_F(Seeded, LifecyclePrintsIdsAndKeepsTheStartDate)
{
    EXPECT_EQ(env.run(words("stop web")).out, QByteArray("web\n"));
    EXPECT_EQ(env.run(words("stop web")).out, QByteArray("web\n")) << "stopping a stopped container succeeds";
    const QJsonObject stopped =
        elementWithId(parseJson(env.run(words("inspect web")).out), QStringLiteral("web"));
    EXPECT_TRUE(stopped.value(QStringLiteral("status")).toObject().contains(QStringLiteral("startedDate")));
    EXPECT_TRUE(stopped.value(QStringLiteral("status"))
                    .toObject()
                    .value(QStringLiteral("networks"))
                    .toArray()
                    .isEmpty());
    EXPECT_EQ(env.run(words("start web")).out, QByteArray("web\n"));
    EXPECT_EQ(env.run(words("start web")).out, QByteArray("web\n"))
        << "starting a running container prints it again";
    EXPECT_EQ(env.run(words("delete -f web")).out, QByteArray("web\n"));
    EXPECT_FALSE(QDir(env.root() + QStringLiteral("/containers/web")).exists());

    const SimResult create =
        env.run(words("create --name c1 -p 9000:80 -e A=1 -v data1:/data alpine:3.20 sleep infinity"));
    EXPECT_EQ(create.out, QByteArray("c1\n"));
    EXPECT_EQ(create.err, QByteArray("named volume was automatically created: [\"volume\": data1]\n"));
    EXPECT_TRUE(QFile::exists(env.root() + QStringLiteral("/containers/c1/config.json")));
    EXPECT_TRUE(QFile::exists(env.root() + QStringLiteral("/volumes/data1/volume.img")));

    const SimResult prune = env.run(words("prune"));
    EXPECT_EQ(prune.exitCode, 0);
    EXPECT_TRUE(prune.out.contains("c1\n"));
    EXPECT_TRUE(prune.err.startsWith("Reclaimed ") && prune.err.endsWith(" in disk space\n"));
    EXPECT_EQ(env.run(words("prune")).err,
              readFixture(QStringLiteral("container-cli/streams/prune-nothing.stderr.txt")));
}

TEST(SystemLifecycle, StartPromptsForAKernelAndFailsOnClosedInput)
{
    SimEnv env;
    SimResult r = env.run(words("system start"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              readFixture(QStringLiteral("container-cli/errors/system-start.no-tty-prompt.stdout.txt")));
    EXPECT_EQ(r.err,
              readFixture(QStringLiteral("container-cli/errors/system-start.no-tty-prompt.stderr.txt")));
    // The service is up all the same, but nothing can run without a kernel.
    EXPECT_EQ(env.run(words("system status")).exitCode, 0);
    r = env.run(words("run -d alpine sleep 1"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, readFixture(QStringLiteral("container-cli/errors/run.no-kernel.stderr.txt")));

    const QString kernel = writeScript(env.scratch(), QStringLiteral("vmlinux-test"), "kernel");
    r = env.run({QStringLiteral("system"), QStringLiteral("kernel"), QStringLiteral("set"),
                 QStringLiteral("--binary"), kernel});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(QFileInfo(env.root() + QStringLiteral("/kernels/default.kernel-arm64")).isSymLink());
    r = env.run(words("system start"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, readFixture(QStringLiteral("container-cli/streams/system-start.stderr.txt")));
    EXPECT_TRUE(r.out.isEmpty());
}

TEST(SystemLifecycle, StopLogsOnStdoutAndStopsEveryContainer)
{
    SimEnv env;
    env.seed();
    const SimResult r = env.run(words("system stop"));
    EXPECT_EQ(r.exitCode, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    const QRegularExpression logLine(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d{4} info "
                       "com\\.apple\\.container\\.cli: (\\S+=\\S+ )?\\[ContainerCommands\\] .+$"));
    EXPECT_TRUE(logLine.match(QString::fromUtf8(lines.at(0))).hasMatch()) << lines.at(0).constData();
    EXPECT_TRUE(lines.at(0).endsWith("checking if APIServer is alive"));
    EXPECT_TRUE(lines.at(1).endsWith("stopTimeoutSeconds=5 [ContainerCommands] stopping containers"));
    EXPECT_TRUE(r.out.contains("\nweb\n"));
    EXPECT_TRUE(r.out.contains("[ContainerCommands] stopping service\n"));
    EXPECT_EQ(env.run(words("system status")).out,
              readFixture(QStringLiteral("container-cli/system-status-stopped.txt")));
    EXPECT_EQ(env.run(words("system stop")).exitCode, 0) << "stopping a stopped service succeeds";
    ASSERT_EQ(env.run(words("system start")).exitCode, 0);
    const QJsonValue list = parseJson(env.run(words("list --all --format json")).out);
    for (const QJsonValue &v : list.toArray()) {
        EXPECT_EQ(
            v.toObject().value(QStringLiteral("status")).toObject().value(QStringLiteral("state")).toString(),
            QStringLiteral("stopped"));
        EXPECT_FALSE(
            v.toObject().value(QStringLiteral("status")).toObject().contains(QStringLiteral("startedDate")))
            << "a restarted service forgets start dates";
    }
}

} // namespace
