// Parallel invocations keep every change; injected faults behave as configured.

#include "sim/SimHarness.h"

#include <QFile>
#include <QSet>

#include <csignal>

using namespace moorline::test;
using namespace moorline::test::sim;

namespace {

TEST(Concurrency, ParallelCreatesAndVolumeChangesAreAllKept)
{
    SimEnv env;
    ASSERT_EQ(env.run(words("system start --enable-kernel-install")).exitCode, 0);
    ASSERT_EQ(env.run(words("image pull alpine:3.20")).exitCode, 0);
    QList<QProcess *> processes;
    for (int i = 0; i < 20; ++i) {
        processes.append(env.startProcess({QStringLiteral("create"), QStringLiteral("--name"),
                                           QStringLiteral("c%1").arg(i), QStringLiteral("alpine:3.20")}));
        processes.append(env.startProcess(
            {QStringLiteral("volume"), QStringLiteral("create"), QStringLiteral("v%1").arg(i)}));
        processes.append(env.startProcess(words("list --all --format json")));
    }
    for (QProcess *process : processes) {
        const SimResult r = SimEnv::finish(process);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    }
    QSet<QString> containers;
    for (const QJsonValue &v : parseJson(env.run(words("list --all --format json")).out).toArray())
        containers.insert(v.toObject().value(QStringLiteral("id")).toString());
    QSet<QString> volumes;
    for (const QJsonValue &v : parseJson(env.run(words("volume list --format json")).out).toArray())
        volumes.insert(v.toObject().value(QStringLiteral("id")).toString());
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(containers.contains(QStringLiteral("c%1").arg(i))) << i;
        EXPECT_TRUE(volumes.contains(QStringLiteral("v%1").arg(i))) << i;
    }
    EXPECT_EQ(containers.size(), 20);
}

struct FaultCase {
    const char *name;
    const char *faults; // CONTAINER_SIM_FAULTS, inline
    const char *args;
    int exitCode; // or the signal for a crash
    bool crashes;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, ReplaceTheNamedCommand)
{
    SimEnv env;
    ASSERT_EQ(env.run(words("system start --disable-kernel-install")).exitCode, 0);
    env.setEnv(QStringLiteral("CONTAINER_SIM_FAULTS"), QString::fromUtf8(GetParam().faults));
    const SimResult r = env.run(words(GetParam().args));
    if (GetParam().crashes) {
        EXPECT_EQ(r.exitStatus, QProcess::CrashExit);
        EXPECT_EQ(r.exitCode, GetParam().exitCode);
    } else {
        EXPECT_EQ(r.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(
        FaultCase{"exit_and_stderr", R"({"list":{"exit":3,"stderr":"boom\n"}})", "list", 3, false},
        FaultCase{"alias_matches", R"({"image list":{"exit":5}})", "image ls --format json", 5, false},
        FaultCase{"other_command_untouched", R"({"image list":{"exit":5}})", "list", 0, false},
        FaultCase{"signal", R"({"system status":{"signal":9}})", "system status", SIGKILL, true},
        FaultCase{"abort", R"({"*":{"signal":6}})", "volume list", SIGABRT, true},
        FaultCase{"sleep_then_normal", R"({"list":{"sleepMs":20}})", "list --all", 0, false}));

TEST(FaultOutput, LargeAndInvalidUtf8OutputAndStderrText)
{
    SimEnv env;
    ASSERT_EQ(env.run(words("system start --disable-kernel-install")).exitCode, 0);
    env.setEnv(QStringLiteral("CONTAINER_SIM_FAULTS"),
               QStringLiteral(R"({"list":{"stdoutMB":3,"stderr":"slow\n","exit":2}})"));
    SimResult r = env.run(words("list --all --format json"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.size(), 3 * 1024 * 1024);
    EXPECT_EQ(r.err, QByteArray("slow\n"));

    const QString file = env.scratch() + QStringLiteral("/faults.json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"image list":{"invalidUtf8":true}})");
    f.close();
    env.setEnv(QStringLiteral("CONTAINER_SIM_FAULTS"), file);
    r = env.run(words("image list --format json"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.out.isEmpty());
    EXPECT_FALSE(QString::fromUtf8(r.out).toUtf8() == r.out) << "the output is not valid UTF-8";

    env.setEnv(QStringLiteral("CONTAINER_SIM_FAULTS"), QStringLiteral("{not json"));
    r = env.run(words("list"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("Error: cannot read CONTAINER_SIM_FAULTS"));
}

TEST(BadInput, DamagedStateAndOddArgumentsGiveErrorsNotCrashes)
{
    SimEnv env;
    ASSERT_EQ(env.run(words("system start --disable-kernel-install")).exitCode, 0);
    for (const char *args :
         {"run", "exec", "exec web", "logs -n x web", "volume create", "network create Bad/Name",
          "run -d -p 99999:80 nginx", "run -d -v nosrc alpine:3.20", "inspect", "image pull UPPER/Case"}) {
        const SimResult r = env.run(words(args));
        EXPECT_EQ(r.exitStatus, QProcess::NormalExit) << args;
        EXPECT_TRUE(r.exitCode == 1 || r.exitCode == 64) << args << " -> " << r.exitCode;
        EXPECT_TRUE(r.err.startsWith("Error: ")) << args << ": " << r.err.constData();
    }
    QFile state(env.root() + QStringLiteral("/sim-state.json"));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("{\"containers\": [");
    state.close();
    const SimResult r = env.run(words("list"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("Error: the state file ")) << r.err.constData();
}

} // namespace
