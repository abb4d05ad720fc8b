// Failure answers: exact stderr texts and exit codes of the real tool.

#include "sim/SimHarness.h"

using namespace moorline::test;
using namespace moorline::test::sim;

namespace {

struct ErrorCase {
    const char *args; // run against the seeded demo state
    int exitCode;
    const char *fixture; // errors/<fixture>.stderr.txt, or null when `stderr` is given
    const char *stderrText;
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.args;
}

class SeededErrors : public ::testing::TestWithParam<ErrorCase> {
  protected:
    static void SetUpTestSuite()
    {
        env = new SimEnv;
        env->seed();
    }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }
    static SimEnv *env;
};

SimEnv *SeededErrors::env = nullptr;

TEST_P(SeededErrors, FailLikeTheRealTool)
{
    const ErrorCase &c = GetParam();
    const SimResult r = env->run(words(c.args));
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
    const QByteArray expected =
        c.fixture ? readFixture(QStringLiteral("container-cli/errors/") + QString::fromUtf8(c.fixture) +
                                QStringLiteral(".stderr.txt"))
                  : QByteArray(c.stderrText);
    EXPECT_EQ(r.err, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SeededErrors,
    ::testing::Values(
        ErrorCase{"delete", 1, "delete.no-args", nullptr},
        ErrorCase{"delete ghost", 1, "delete.not-found", nullptr},
        ErrorCase{
            "delete web", 1, nullptr,
            "Error: internalError: \"failed to delete container\" (cause: \"invalidState: \"container web is "
            "running and can not be deleted\"\")\n"},
        ErrorCase{"exec db ls", 1, "exec.not-running", nullptr},
        ErrorCase{"image delete nosuch:1.0", 1, "image-delete.not-found", nullptr},
        ErrorCase{"image inspect nginx --format json", 64, "image-inspect.format-flag", nullptr},
        ErrorCase{"image inspect nosuch:1.0", 1, "image-inspect.not-found", nullptr},
        ErrorCase{"inspect ghost", 1, "inspect.not-found", nullptr},
        ErrorCase{"inspect web zombie ghost", 1, "inspect.two-not-found", nullptr},
        ErrorCase{"system kernel set", 64, "kernel-set.no-binary", nullptr},
        ErrorCase{"kill ghost", 1, "kill.not-found", nullptr},
        ErrorCase{"list --format xml", 64, "list.bad-format", nullptr},
        ErrorCase{"logs ghost", 1, "logs.not-found", nullptr},
        ErrorCase{"network inspect nosuch", 1, "network-inspect.not-found", nullptr},
        ErrorCase{"run -d -m 100M alpine sleep 1", 1, "run.low-memory", nullptr},
        ErrorCase{"run -d --name web nginx", 1, "run.name-exists", nullptr},
        ErrorCase{"start ghost", 1, "start.not-found", nullptr},
        ErrorCase{"stop ghost", 1, "stop.not-found", nullptr},
        ErrorCase{"volume delete webdata", 1, "volume-delete.in-use", nullptr},
        ErrorCase{"volume delete nosuch", 1, "volume-delete.not-found", nullptr},
        ErrorCase{"volume inspect nosuch", 1, "volume-inspect.not-found", nullptr},
        ErrorCase{"network delete default", 1, nullptr, "Error: cannot delete a builtin network: default\n"},
        ErrorCase{
            "run -d --restart always nginx", 64, nullptr,
            "Error: Unknown option '--restart'\nUsage: container run [<options>] <image> [<arguments> ...]\n"
            "  See 'container run --help' for more information.\n"},
        ErrorCase{
            "run -d --name", 64, nullptr,
            "Error: Missing value for '--name <name>'\nUsage: container run [<options>] <image> [<arguments> "
            "...]\n  See 'container run --help' for more information.\n"},
        ErrorCase{
            "image pull nosuchimage", 1, nullptr,
            "Error: unknown: \"HTTP request to https://registry-1.docker.io/v2/library/nosuchimage/manifests/"
            "latest failed with response: 404 Not Found. Reason: Unknown\"\n"},
        ErrorCase{"image frobnicate", 64, nullptr,
                  "Error: Unexpected argument 'frobnicate'\nUsage: container image [--debug] <subcommand>\n  "
                  "See 'container image --help' for more information.\n"}));

TEST(ErrorsWithArguments, NamesWithBlanksAreRejectedAsContainerIds)
{
    SimEnv env;
    env.seed();
    const SimResult r = env.run({QStringLiteral("run"), QStringLiteral("-d"), QStringLiteral("--name"),
                                 QStringLiteral("my app"), QStringLiteral("nginx")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, readFixture(QStringLiteral("container-cli/errors/run.bad-name.stderr.txt")));
}

TEST(ErrorsWithArguments, KernelSetWithoutForceFailsWithFileExists)
{
    SimEnv env;
    env.seed();
    const QString kernel = writeScript(env.scratch(), QStringLiteral("vmlinux-6.18.15-186"), "kernel");
    const SimResult r = env.run({QStringLiteral("system"), QStringLiteral("kernel"), QStringLiteral("set"),
                                 QStringLiteral("--binary"), kernel});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("Error: Error Domain=NSCocoaErrorDomain Code=516 "));
    EXPECT_TRUE(r.err.contains("{Error Domain=NSPOSIXErrorDomain Code=17 \"File exists\"}}\n"));
    const SimResult forced =
        env.run({QStringLiteral("system"), QStringLiteral("kernel"), QStringLiteral("set"),
                 QStringLiteral("--binary"), kernel, QStringLiteral("--force")});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.constData();
    EXPECT_TRUE(forced.err.isEmpty());
}

struct ServiceDownCase {
    const char *args;
    const char *fixture;
};

void PrintTo(const ServiceDownCase &c, std::ostream *os)
{
    *os << c.args;
}

class ServiceDown : public ::testing::TestWithParam<ServiceDownCase> {};

TEST_P(ServiceDown, EveryCommandNamesTheStoppedService)
{
    SimEnv env;
    env.seed();
    ASSERT_EQ(env.run(words("system stop")).exitCode, 0);
    const SimResult r = env.run(words(GetParam().args));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err,
              readFixture(QStringLiteral("container-cli/errors/") + QString::fromUtf8(GetParam().fixture)));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ServiceDown,
    ::testing::Values(ServiceDownCase{"list --all --format json", "service-down.list.stderr.txt"},
                      ServiceDownCase{"image list --format json", "service-down.image-list.stderr.txt"},
                      ServiceDownCase{"volume list --format json", "service-down.volume-list.stderr.txt"},
                      ServiceDownCase{"network list --format json", "service-down.volume-list.stderr.txt"},
                      ServiceDownCase{"run -d nginx", "service-down.image-list.stderr.txt"},
                      ServiceDownCase{"exec web id", "service-down.image-list.stderr.txt"},
                      ServiceDownCase{"image pull nginx", "service-down.image-list.stderr.txt"}));

TEST(ServiceStatus, ReportsStoppedAndNotRespondingLikeTheRealTool)
{
    SimEnv env;
    SimResult r = env.run(words("system status"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, readFixture(QStringLiteral("container-cli/system-status-stopped.txt")));
    r = env.run(words("system status --format json"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, readFixture(QStringLiteral("container-cli/system-status-stopped.json")));
    ASSERT_EQ(env.run(words("sim service not-responding")).exitCode, 0);
    r = env.run(words("system status"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, readFixture(QStringLiteral("container-cli/system-status-not-responding.txt")));
    r = env.run(words("system status --format json"));
    EXPECT_EQ(r.out, readFixture(QStringLiteral("container-cli/system-status-not-responding.json")));
}

} // namespace
