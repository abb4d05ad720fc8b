// What the tool prints when a command over several names fails for some of them, read into the
// one line the console shows; and the sign-in's failure line and fields.
#include "state/registries/RegistrySignIn.h"
#include "state/window/BatchFailures.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

struct BatchCase {
    const char *verb;
    const char *stderrText;
    const char *message; // "" when the usual message is kept
};

void PrintTo(const BatchCase &c, std::ostream *os)
{
    *os << c.stderrText;
}

class BatchFailureMessages : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchFailureMessages, NameEachFailureOnce)
{
    const BatchCase &c = GetParam();
    const QString text = QString::fromUtf8(c.stderrText);
    EXPECT_EQ(batchFailureMessage(QString::fromUtf8(c.verb), readBatchFailures(text)),
              QString::fromUtf8(c.message));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchFailureMessages,
    ::testing::Values(
        // Containers: one coded line per id, the first after "Error: ".
        BatchCase{
            "delete",
            "Error: internalError: \"failed to delete container\" (cause: \"invalidState: \"container web "
            "is running and can not be deleted\"\")\ninternalError: \"failed to delete container\" (cause: "
            "\"notFound: \"container with ID ghost not found\"\")\n",
            "Could not delete: web (is running and can not be deleted), ghost (not found)"},
        BatchCase{
            "stop",
            "Error: internalError: \"failed to stop container\" (cause: \"notFound: \"container with ID "
            "nope not found\"\")\n",
            "Could not stop: nope (not found)"},
        // Causes nested twice: the innermost names the container and why.
        BatchCase{"stop",
                  "Error: internalError: \"failed to stop container\" (cause: \"internalError: \"failed to "
                  "stop process\" (cause: \"notFound: \"container with ID web not found\"\")\")\n",
                  "Could not stop: web (not found)"},
        // Images: the missing ones listed; what the run reclaimed is no failure.
        BatchCase{"delete",
                  "Reclaimed 72.4 MB in disk space\nError: failed to delete one or more images: [\"nosuch\", "
                  "\"also\"]\n",
                  "Could not delete: nosuch (not found), also (not found)"},
        // Volumes: the log line says why, the summary names it again (named once).
        BatchCase{
            "delete",
            "failed to delete volume: [\"error\": invalidArgument: \"volume 'webdata' is currently in use "
            "and cannot be accessed by another container, or deleted\", \"id\": webdata]\nError: delete "
            "failed for one or more volumes: [\"webdata\"]\n",
            "Could not delete: webdata (in use)"},
        BatchCase{"delete", "Error: failed to delete one or more volumes: Set([\"nosuch\", \"other\"])\n",
                  "Could not delete: nosuch (not found), other (not found)"},
        BatchCase{"delete", "Error: delete failed for one or more networks: [\"backend\"]\n",
                  "Could not delete: backend (in use)"},
        BatchCase{"delete", "Error: cannot delete a builtin network: default\n",
                  "Could not delete: default (built-in network)"},
        // A failure that names nothing keeps the usual message (here: the service is down).
        BatchCase{"stop",
                  "Error: interrupted: \"XPC connection error: Connection invalid\"\nEnsure container system "
                  "service has been started with `container system start`.\n",
                  ""},
        BatchCase{"delete", "", ""},
        // Odd shapes: unbalanced quotes and brackets, a cause with nothing in it.
        BatchCase{"delete", "Error: failed to delete one or more images: [\"unclosed\n", ""},
        BatchCase{"delete", "Error: x (cause: \"", ""},
        BatchCase{"delete", "Error: (cause: \"notFound: \"container with ID a b c",
                  "Could not delete: a (b c)"}));

TEST(BatchFailures, ReadTheToolsOwnErrorFiles)
{
    // The recorded error output of the real tool's multi-name commands.
    const struct {
        const char *file;
        BatchFailure first;
    } cases[] = {
        {"errors/delete.running.stderr.txt", {u"web"_s, u"is running and can not be deleted"_s}},
        {"errors/stop.not-found.stderr.txt", {u"ghost"_s, u"not found"_s}},
        {"errors/image-delete.not-found.stderr.txt", {u"nosuch:1.0"_s, u"not found"_s}},
        {"errors/volume-delete.in-use.stderr.txt", {u"webdata"_s, u"in use"_s}},
        {"errors/volume-delete.not-found.stderr.txt", {u"nosuch"_s, u"not found"_s}},
    };
    for (const auto &c : cases) {
        QFile file(test::fixturePath(u"container-cli/"_s + QString::fromUtf8(c.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
        const QList<BatchFailure> failures = readBatchFailures(QString::fromUtf8(file.readAll()));
        ASSERT_EQ(failures.size(), 1) << c.file;
        EXPECT_EQ(failures.first(), c.first) << c.file;
    }
}

TEST(RegistrySignIn, FailureIsOneLineWithAHintForTheCommonCauses)
{
    const struct {
        const char *stderrText;
        const char *message;
    } cases[] = {
        {"Error: internalError: \"Error querying keychain for ghcr.io (cause: \"queryError(\"query failure: "
         "unhandledError(status: -25308)\")\")\"\n",
         "Could not sign in to ghcr.io: The keychain is locked. Unlock the login keychain (Keychain Access, "
         "or "
         "security unlock-keychain in a terminal) and sign in again. (internalError: \"Error querying "
         "keychain "
         "for ghcr.io (cause: \"queryError(\"query failure: unhandledError(status: -25308)\")\")\")"},
        {"Error: unauthorized: \"HTTP request to https://ghcr.io/v2/ failed with response: 401 "
         "Unauthorized. Reason: Unknown\"\n",
         "Could not sign in to ghcr.io: The registry refused the user name or password. (unauthorized: "
         "\"HTTP "
         "request to https://ghcr.io/v2/ failed with response: 401 Unauthorized. Reason: Unknown\")"},
        // A refused connection, also to a registry on a port whose digits hold a status code.
        {"Error: connect(descriptor:addr:size:): Connection refused (errno: 61)\n",
         "Could not sign in to ghcr.io: The registry could not be reached. (connect(descriptor:addr:size:): "
         "Connection refused (errno: 61))"},
        {"Error: HTTP request to https://127.0.0.1:5401/v2/ failed: Connection refused\n",
         "Could not sign in to ghcr.io: The registry could not be reached. (HTTP request to "
         "https://127.0.0.1:5401/v2/ failed: Connection refused)"},
        {"Error: HTTP request to https://127.0.0.1:4012/v2/ failed: Connection refused\n",
         "Could not sign in to ghcr.io: The registry could not be reached. (HTTP request to "
         "https://127.0.0.1:4012/v2/ failed: Connection refused)"},
        {"Error: something new\nover two lines\n",
         "Could not sign in to ghcr.io: something new over two lines"},
        {"", "Could not sign in to ghcr.io: the tool ended with exit code 1."},
    };
    for (const auto &c : cases) {
        const QString message = signInFailureMessage(u"ghcr.io"_s, 1, QString::fromUtf8(c.stderrText));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_FALSE(message.contains(u'\n'));
    }
}

TEST(RegistrySignIn, ServerFieldTakesAHostAndPortOnly)
{
    const struct {
        const char *typed;
        const char *server;
    } cases[] = {
        {"  ghcr.io ", "ghcr.io"},
        {"https://Registry.Example.com:5000/v2/", "registry.example.com:5000"},
        {"docker.io/library/alpine", "docker.io"},
        {"localhost:5000", "localhost:5000"},
        {"", ""},
        {"-u", ""},
        {"host name", ""},
        {"https://", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(signInServer(QString::fromUtf8(c.typed)), QString::fromUtf8(c.server)) << c.typed;
    EXPECT_EQ(signInProblem(u"ghcr.io"_s, u"me"_s, u"token"_s), QString());
    EXPECT_FALSE(signInProblem(u"ghcr.io"_s, u"-me"_s, u"token"_s).isEmpty());
    EXPECT_FALSE(signInProblem(u"ghcr.io"_s, u"me"_s, QString()).isEmpty());
    EXPECT_FALSE(signInProblem(u"not a host"_s, u"me"_s, u"token"_s).isEmpty());
}

} // namespace
