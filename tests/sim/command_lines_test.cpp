// Command lines the real tool refuses or accepts: its argument parser's usage errors (exit 64),
// the checks its commands make while they run (exit 1), and lines it takes as they are.

#include "sim/SimHarness.h"

#include <QDir>
#include <QRegularExpression>

using namespace moorline::test;
using namespace moorline::test::sim;

namespace {

struct CommandLine {
    const char *args;                // run against the seeded demo state; "~" is passed as it is
    int exitCode;                    // 0 for an accepted line
    const char *firstLine = nullptr; // the first line on stderr of a refused line (null: not checked)
    const char *out = nullptr;       // a pattern for all of stdout of an accepted line (null: not checked)
};

void PrintTo(const CommandLine &c, std::ostream *os)
{
    *os << c.args;
}

class CommandLines : public ::testing::TestWithParam<CommandLine> {
  protected:
    void SetUp() override
    {
        // ~/site exists, so "-v ~/site:/srv" fails only because the tool does not expand "~".
        env.setEnv(QStringLiteral("HOME"), env.scratch());
        QDir().mkpath(env.scratch() + QStringLiteral("/site"));
        env.seed();
    }
    SimEnv env;
};

TEST_P(CommandLines, AreRefusedOrAcceptedLikeTheRealTool)
{
    const CommandLine &c = GetParam();
    const SimResult r = env.run(words(c.args));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.constData();
    const QList<QByteArray> lines = r.err.split('\n');
    if (c.firstLine) {
        EXPECT_EQ(lines.first(), QByteArray(c.firstLine));
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
    }
    if (c.exitCode == 64) { // a usage error names the usage and where help is
        EXPECT_TRUE(r.err.contains("\nUsage: container ")) << r.err.constData();
        EXPECT_TRUE(r.err.endsWith("' for more information.\n")) << r.err.constData();
    } else if (c.exitCode == 1) {
        EXPECT_FALSE(r.err.contains("Usage: ")) << r.err.constData();
    }
    if (c.out) {
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(QString::fromUtf8(c.out)));
        EXPECT_TRUE(pattern.match(QString::fromUtf8(r.out)).hasMatch()) << r.out.constData();
    }
}

const char *const uuidLine = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\n";

INSTANTIATE_TEST_SUITE_P(
    Refused, CommandLines,
    ::testing::Values(
        // Values of the wrong type, unknown options and missing values end in the parser.
        CommandLine{"run -d --cpus 1.5 alpine:3.20", 64,
                    "Error: The value '1.5' is invalid for '--cpus <cpus>'"},
        CommandLine{"run -d -c two alpine:3.20", 64, "Error: The value 'two' is invalid for '-c <cpus>'"},
        CommandLine{"run -d --uid root alpine:3.20", 64,
                    "Error: The value 'root' is invalid for '--uid <uid>'"},
        CommandLine{"stop -t 1.5 web", 64, "Error: The value '1.5' is invalid for '-t <time>'"},
        CommandLine{"logs -n abc web", 64, "Error: The value 'abc' is invalid for '-n <n>'"},
        CommandLine{"system start --timeout soon", 64,
                    "Error: The value 'soon' is invalid for '--timeout <timeout>'"},
        CommandLine{"run -d --progress fancy nginx", 64,
                    "Error: The value 'fancy' is invalid for '--progress <progress>'. Please provide one of "
                    "'auto', 'none', 'ansi', 'plain' or 'color'."},
        CommandLine{"image inspect nginx --format json", 64, "Error: Unknown option '--format'"},
        CommandLine{"volume inspect webdata --format json", 64, "Error: Unknown option '--format'"},
        CommandLine{"inspect web --format json", 64, "Error: Unknown option '--format'"},
        CommandLine{"network inspect default --format json", 64, "Error: Unknown option '--format'"},
        CommandLine{"create --progress none alpine:3.20", 64, "Error: Unknown option '--progress'"},
        CommandLine{"logs --tail 5 web", 64, "Error: Unknown option '--tail'"},
        CommandLine{"volume create --size 1G data", 64, "Error: Unknown option '--size'"},
        CommandLine{"list --fromat json", 64, "Error: Unknown option '--fromat'. Did you mean '--format'?"},
        CommandLine{"list -z", 64, "Error: Unknown option '-z'"},
        CommandLine{"list --all=yes", 64,
                    "Error: The option '--all' does not take any value, but 'yes' was specified."},
        CommandLine{"logs -n", 64, "Error: Missing value for '-n <n>'"},
        CommandLine{"run -d -w", 64, "Error: Missing value for '-w <dir>'"},
        CommandLine{"run -d --name --rm nginx", 64, "Error: Missing value for '--name <name>'"},
        CommandLine{"start web db", 64, "Error: Unexpected argument 'db'"},
        CommandLine{"prune now please", 64, "Error: 2 unexpected arguments: 'now', 'please'"},
        CommandLine{"image inspect", 64, "Error: Missing expected argument '<images> ...'"},
        CommandLine{"exec web", 64, "Error: Missing expected argument '<arguments> ...'"},
        CommandLine{"network create --subnet 10.0.0/24 net1", 64,
                    "Error: The value '10.0.0/24' is invalid for '--subnet <subnet>': invalid CIDR block"},
        CommandLine{"image list -q -v", 64, "Error: Cannot use flag --quiet and --verbose together"},
        CommandLine{"run -d --no-dns --dns 1.1.1.1 alpine:3.20", 64, nullptr},
        CommandLine{"system kernel set --tar kernel.tar", 64, "Error: missing argument '--binary'"},
        CommandLine{"--foo", 64, "Error: unknown option '--foo'"},
        CommandLine{"frobnicate", 64, "Error: Plugin 'container-frobnicate' not found."},
        // Checks the commands make while they run.
        CommandLine{"run -d --memory 512 alpine:3.20", 1,
                    "Error: minimum memory amount allowed is 200 MiB (got 0 bytes)"},
        CommandLine{"run -d --memory 1.5x alpine:3.20", 1, "Error: invalid symbol: x"},
        CommandLine{"run -d -v ~/site:/srv alpine:3.20", 1, "Error: path '~/site' does not exist"},
        CommandLine{"run -d -v Bad!Name:/srv alpine:3.20", 1,
                    "Error: invalid volume name 'Bad!Name': must match ^[A-Za-z0-9][A-Za-z0-9_.-]*$"},
        CommandLine{"run -d --mount type=bind,source=/nonexistent,target=/srv alpine:3.20", 1,
                    "Error: path '/nonexistent' does not exist"},
        CommandLine{"run -d --mount type=tmpfs,source=x,target=/t alpine:3.20", 1,
                    "Error: cannot specify source for tmpfs mount"},
        CommandLine{"run -d -l a=b=c alpine:3.20", 1, "Error: invalid label format a=b=c"},
        CommandLine{"run -d -p 1:80 nginx", 1, "Error: invalid publish host port range: 1"},
        CommandLine{"run -d -p 8000-8001:80 nginx", 1,
                    "Error: publish host and container port counts are not equal: 8000-8001:80"},
        CommandLine{"run -d -p 8080:80/sctp nginx", 1, "Error: invalid publish protocol: sctp"},
        CommandLine{"run -d --ulimit nofile=2048:1024 alpine:3.20", 1,
                    "Error: ulimit 'nofile' soft limit (2048) cannot exceed hard limit (1024)"},
        CommandLine{"run -d --name x alpine:3.20", 1, "Error: container ID x is not a valid container ID"},
        CommandLine{"run -d --scheme ftp nginx", 1, "Error: unsupported scheme ftp"},
        CommandLine{"delete --all web", 1,
                    "Error: explicitly supplied container ID(s) conflict with the --all flag"},
        CommandLine{"stop --all web", 1,
                    "Error: explicitly supplied container IDs conflict with the --all flag"},
        CommandLine{"stats ghost --no-stream", 1, "Error: no such container: ghost"},
        CommandLine{"registry login --password-stdin example.com", 1,
                    "Error: must provide --username with --password-stdin"},
        CommandLine{
            "image pull registry.example.com/acme/billing:2.1", 1,
            "Error: unauthorized: \"HTTP request to https://registry.example.com/v2/acme/billing/manifests/"
            "2.1 failed with response: 401 Unauthorized. Reason: Unknown\""}));

INSTANTIATE_TEST_SUITE_P(
    Accepted, CommandLines,
    ::testing::Values(
        CommandLine{"run -d --memory 512m alpine:3.20 sleep 1", 0, nullptr, uuidLine},
        CommandLine{"run -d --name m1 --cpus 2 -m 1.5GiB alpine:3.20 sleep 1", 0, nullptr, "m1\n"},
        CommandLine{"run -d --name v6 -p [::1]:8443:443/UDP -p 127.0.0.1:9000-9002:9000-9002 nginx", 0,
                    nullptr, "v6\n"},
        CommandLine{"run -d --name tmp --tmpfs /t --mount type=tmpfs,target=/u,size=64m alpine:3.20", 0,
                    nullptr, "tmp\n"},
        CommandLine{"create --name made --cpus=3 alpine:3.20", 0, nullptr, "made\n"},
        CommandLine{"--debug list -a -q --debug", 0, nullptr, nullptr},
        CommandLine{"ls -aq", 0, nullptr, nullptr},
        CommandLine{"i ls --format=json", 0, nullptr, "\\[.*\\]\n"},
        CommandLine{"v ls -q", 0, nullptr, nullptr},
        CommandLine{"s status --format json", 0, nullptr, "\\{.*\"status\":\"running\"\\}\n"},
        CommandLine{"stop -t 3 -s SIGTERM web", 0, nullptr, "web\n"},
        CommandLine{"delete -f web", 0, nullptr, "web\n"},
        CommandLine{"logs -n 2 web", 0, nullptr, "([^\n]*\n){2}"},
        CommandLine{"image delete --force nosuch:1.0", 0, nullptr, ""},
        CommandLine{"system version --format json", 0, nullptr, "\\[.*\\]\n"},
        CommandLine{"run --help", 0, nullptr, "USAGE: container run .*\n"}));

} // namespace
