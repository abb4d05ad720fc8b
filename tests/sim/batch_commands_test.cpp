// Commands that take several names or --all: what each prints, the errors it collects, its exit
// code, and the state it leaves behind.

#include "sim/SimHarness.h"

#include <QRegularExpression>

#include <algorithm>

using namespace moorline::test;
using namespace moorline::test::sim;

namespace {

struct BatchCase {
    const char *setup; // run first (may be null)
    const char *args;
    int exitCode;
    const char *out; // "<id>" stands for a generated container id, here and in afterOut
    const char *err;
    const char *after; // a listing that shows what the command changed
    const char *afterOut;
};

void PrintTo(const BatchCase &c, std::ostream *os)
{
    *os << c.args;
}

// The lines of text in a fixed order: the tool prints the ids of stop and delete, its lists and
// what --all selects in no fixed order. "Error: " (only the first error line has it) is dropped.
QStringList sortedLines(const QByteArray &text)
{
    QStringList lines = QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : lines) {
        if (line.startsWith(QStringLiteral("Error: ")))
            line = line.mid(7);
    }
    lines.sort();
    return lines;
}

// Whether text has the expected lines in any order, with "<id>" in expected standing for any
// generated container id, and as many "Error: " lines.
bool matches(const char *expected, const QByteArray &text)
{
    const QStringList want = sortedLines(expected);
    QStringList got = sortedLines(text);
    if (want.size() != got.size() || QByteArray(expected).count("Error: ") != text.count("Error: "))
        return false;
    for (const QString &line : want) {
        const QString pattern = QRegularExpression::escape(line).replace(QStringLiteral("\\<id\\>"),
                                                                         QStringLiteral("[0-9a-f-]{36}"));
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        const auto match =
            std::find_if(got.begin(), got.end(), [&](const QString &g) { return re.match(g).hasMatch(); });
        if (match == got.end())
            return false;
        got.erase(match);
    }
    return true;
}

class BatchCommands : public ::testing::TestWithParam<BatchCase> {
  protected:
    void SetUp() override { env.seed(); }
    SimEnv env;
};

TEST_P(BatchCommands, ActOnEachNameAndReportEveryFailure)
{
    const BatchCase &c = GetParam();
    if (c.setup) {
        ASSERT_EQ(env.run(words(c.setup)).exitCode, 0);
    }
    const SimResult r = env.run(words(c.args));
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(matches(c.out, r.out)) << r.out.constData();
    EXPECT_TRUE(matches(c.err, r.err)) << r.err.constData();
    const QByteArray after = env.run(words(c.after)).out;
    EXPECT_TRUE(matches(c.afterOut, after)) << c.after << ":\n" << after.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchCommands,
    ::testing::Values(
        BatchCase{
            nullptr, "stop web ghost db nope", 1, "web\ndb\n",
            "Error: internalError: \"failed to stop container\" (cause: \"notFound: \"container with ID "
            "ghost not found\"\")\ninternalError: \"failed to stop container\" (cause: \"notFound: "
            "\"container with ID nope not found\"\")\n",
            "list -q", "cache\nphp-site\nstatic\n"},
        BatchCase{nullptr, "kill --all", 0, "web\ncache\nphp-site\nstatic\n", "", "list -q", ""},
        BatchCase{nullptr, "delete web ghost db cache", 1, "db\n",
                  "Error: internalError: \"failed to delete container\" (cause: \"invalidState: \"container "
                  "web is running and can not be deleted\"\")\ninternalError: \"failed to delete container\" "
                  "(cause: \"notFound: \"container with ID ghost not found\"\")\ninternalError: \"failed to "
                  "delete container\" (cause: \"invalidState: \"container cache is running and can not be "
                  "deleted\"\")\n",
                  "list -a -q", "web\ncache\nphp-site\nlegacy-php\nstatic\n<id>\n"},
        BatchCase{nullptr, "delete --all", 0, "db\nlegacy-php\n<id>\n", "", "list -a -q",
                  "web\ncache\nphp-site\nstatic\n"},
        BatchCase{nullptr, "delete -a -f", 0, "web\ndb\ncache\nphp-site\nlegacy-php\nstatic\n<id>\n", "",
                  "list -a -q", ""},
        BatchCase{nullptr, "image delete nosuch nginx also", 1, "docker.io/library/nginx:latest\n",
                  "Reclaimed 72.4 MB in disk space\nError: failed to delete one or more images: [\"nosuch\", "
                  "\"also\"]\n",
                  "image list -q",
                  "alpine:3.20\nhttpd:2.4\nphp:8.3-apache\npostgres:16\nredis:7\n"
                  "nginxinc/nginx-unprivileged:latest\n"},
        BatchCase{nullptr, "image delete --all", 0,
                  "docker.io/library/alpine:3.20\ndocker.io/library/httpd:2.4\ndocker.io/library/"
                  "nginx:latest\ndocker.io/library/php:8.3-apache\ndocker.io/library/postgres:16\n"
                  "docker.io/library/redis:7\ndocker.io/nginxinc/nginx-unprivileged:latest\n",
                  "Reclaimed 788.1 MB in disk space\n", "image list -q", ""},
        // A volume is in use while any container, running or not, mounts it.
        BatchCase{
            nullptr, "volume delete webdata site-html pgdata", 1, "",
            "failed to delete volume: [\"error\": invalidArgument: \"volume 'webdata' is currently in "
            "use and cannot be accessed by another container, or deleted\", \"id\": webdata]\n"
            "failed to delete volume: [\"error\": invalidArgument: \"volume 'site-html' is currently in "
            "use and cannot be accessed by another container, or deleted\", \"id\": site-html]\n"
            "failed to delete volume: [\"error\": invalidArgument: \"volume 'pgdata' is currently in "
            "use and cannot be accessed by another container, or deleted\", \"id\": pgdata]\n"
            "Error: delete failed for one or more volumes: [\"webdata\", \"site-html\", \"pgdata\"]\n",
            "volume list -q", "pgdata\nsite-html\nwebdata\n"},
        // Missing names fail the whole command before anything is deleted.
        BatchCase{"volume create spare", "volume delete spare nosuch other", 1, "",
                  "Error: failed to delete one or more volumes: Set([\"nosuch\", \"other\"])\n",
                  "volume list -q", "pgdata\nsite-html\nspare\nwebdata\n"},
        BatchCase{"volume create spare", "volume delete --all", 0, "spare\n", "", "volume list -q",
                  "pgdata\nsite-html\nwebdata\n"},
        BatchCase{"network create spare", "network delete --all", 1, "spare\n",
                  "Error: delete failed for one or more networks: [\"backend\"]\n", "network list -q",
                  "backend\ndefault\n"},
        BatchCase{"network create spare", "network delete spare nosuch x", 1, "",
                  "Error: failed to delete one or more networks: [\"nosuch\", \"x\"]\n", "network list -q",
                  "backend\ndefault\nspare\n"},
        // Only running containers hold a network.
        BatchCase{"stop cache", "network delete backend", 0, "backend\n", "", "network list -q",
                  "default\n"}));

} // namespace
