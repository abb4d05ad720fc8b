// Faults of the tool and of the network peers, end to end: the stand-in tool made to fail
// in every way a process can, and loopback servers that misbehave. Each time the user gets
// a clear message, the app goes on, and nothing the user has is lost.
#include "cli/ContainerCLI.h"
#include "registry/RegistryClient.h"
#include "state/images/ImageSearchArea.h"
#include "state/window/ContainerViewModel.h"
#include "support/HttpsRedirector.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

class ToolFaults : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A copy of the tool the test can take away.
        ASSERT_TRUE(QDir().mkpath(home.path() + u"/bin"_s));
        ASSERT_TRUE(QFile::copy(test::simToolPath(), toolPath));
        ASSERT_EQ(tool({u"system"_s, u"start"_s, u"--disable-kernel-install"_s}).exitCode, 0);
        test::setSimKernel(*runner, home.path());
        if (HasFatalFailure())
            return;
        ASSERT_EQ(tool({u"run"_s, u"-d"_s, u"--name"_s, u"web"_s, u"nginx"_s}).exitCode, 0);
        ASSERT_EQ(tool({u"run"_s, u"-d"_s, u"--name"_s, u"db"_s, u"redis:7"_s}).exitCode, 0);
        // Registries and the search API are loopback servers, with a short time-out.
        endpoints.scheme = u"http"_s;
        endpoints.dockerHubSearchHost = server.hostAndPort();
        // Registries here answer, though a loaded machine may pause between parts of a large body.
        endpoints.httpTimeoutMs = 30000;
        model = std::make_unique<ContainerViewModel>(ViewModelServices{runner, clock, endpoints, nullptr});
        await(model->containerArea().refreshContainers(ReloadRecording::Silent, RunningContainers::Remember));
        ASSERT_EQ(model->containerArea().containers().size(), 2);
        model->settings().setAutoStartContainers({u"web"_s});
        // Kept as a run still holds it: only the faults may take it.
        scriptHold = model->entrypointScripts().writeEntrypointScript(u"web"_s);
        ASSERT_TRUE(scriptHold);
        script = scriptHold->path();
        scriptText = readFile(script);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    CLIResult tool(const QStringList &args) { return await(runner->run(args)); }
    // What the user has: the listed containers, the settings and the entrypoint script.
    void expectNothingLost()
    {
        EXPECT_EQ(model->containerArea().containers().size(), 2);
        EXPECT_EQ(model->settings().autoStartContainers(), QSet<QString>{u"web"_s});
        EXPECT_EQ(model->settings().lastRunningContainers(), (QSet<QString>{u"web"_s, u"db"_s}));
        EXPECT_EQ(readFile(script), scriptText);
    }

    test::TempHome home;
    test::SimEnvironment sim{home}; // also undoes the faults a test sets
    test::LoopbackHttpServer server;
    Endpoints endpoints;
    QString toolPath = home.path() + u"/bin/container"_s;
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{toolPath});
    std::shared_ptr<ScaledClock> clock = std::make_shared<ScaledClock>(0.0);
    std::unique_ptr<ContainerViewModel> model;
    std::optional<ProtectedScript> scriptHold;
    QString script;
    QByteArray scriptText;
};

} // namespace

TEST_F(ToolFaults, EveryWayTheToolCanFailGivesAMessageAndLosesNothing)
{
    const char *unreadable =
        "The output could not be read as a list (it is not a JSON array); the list was not changed.";
    struct Case {
        const char *name;
        const char *fault;   // CONTAINER_SIM_FAULTS for `list`; none: the tool is taken away
        const char *message; // what the console's error says
    };
    const Case cases[] = {
        {"tool gone", nullptr, "Container CLI was not found."},
        {"killed", R"({"list": {"signal": 9}})", "The tool was ended by signal 9 (Killed)."},
        {"crashed", R"({"list": {"signal": 11}})", "The tool was ended by signal 11 (Segmentation fault)."},
        {"100 MB of output", R"({"list": {"stdoutMB": 100}})", unreadable},
        {"invalid UTF-8", R"({"list": {"invalidUtf8": true}})", unreadable},
        {"not JSON", R"({"list": {"stdout": "}{ not json"}})", unreadable},
        {"error exit", R"({"list": {"exit": 1, "stderr": "Error: internal error\n"}})",
         "Error: internal error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray keep = readFile(toolPath);
        if (c.fault)
            qputenv("CONTAINER_SIM_FAULTS", c.fault);
        else
            ASSERT_TRUE(QFile::remove(toolPath));
        await(model->containerArea().refreshContainers(ReloadRecording::Shown, RunningContainers::Remember));
        EXPECT_TRUE(model->console().lastError().startsWith(QString::fromUtf8(c.message)))
            << model->console().lastError().left(300).toStdString();
        EXPECT_EQ(model->console().logEntries().last().command, u"container list --all --format json"_s);
        expectNothingLost();

        // Once the fault is gone, the next refresh works again.
        qunsetenv("CONTAINER_SIM_FAULTS");
        if (!c.fault) {
            QFile restored(toolPath);
            ASSERT_TRUE(restored.open(QIODevice::WriteOnly));
            restored.write(keep);
            restored.close();
            restored.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        await(model->containerArea().refreshContainers(ReloadRecording::Shown, RunningContainers::Remember));
        EXPECT_EQ(model->console().lastError(), QString());
        expectNothingLost();
    }
}

TEST_F(ToolFaults, HungToolCanBeStoppedWhileOtherOperationsGoOn)
{
    qputenv("CONTAINER_SIM_FAULTS", R"({"list": {"sleepMs": 20000}})");
    QCoro::Task<> hung =
        model->containerArea().refreshContainers(ReloadRecording::Shown, RunningContainers::Remember);
    ToolActivity &activity = model->toolActivity();
    ASSERT_EQ(activity.activeRuns(), 1);
    EXPECT_EQ(activity.oldestCommand(), u"container list --all --format json"_s);

    // Other operations start and finish while the list hangs.
    await(model->volumeArea().createVolume(u"data"_s));
    const QList<VolumeListItem> volumes = model->volumeArea().volumes();
    EXPECT_TRUE(std::any_of(volumes.cbegin(), volumes.cend(),
                            [](const VolumeListItem &volume) { return volume.name == u"data"_s; }));
    EXPECT_EQ(activity.activeRuns(), 1);

    activity.cancelOldest();
    await(std::move(hung));
    EXPECT_EQ(activity.activeRuns(), 0);
    EXPECT_TRUE(model->console().lastError().contains(u"Cancelled."_s))
        << model->console().lastError().toStdString();
    EXPECT_EQ(model->console().logEntries().last().command, u"container list --all --format json"_s);
    expectNothingLost();
}

TEST_F(ToolFaults, MisbehavingRegistriesAndSearchGiveMessages)
{
    server.setRoute(u"/v2/failing/manifests/latest"_s, test::HttpResponse{500, "internal error", {}});
    const QByteArray fiftyMegabytes(50 * 1024 * 1024, '{');
    server.setRoute(u"/v2/huge/manifests/latest"_s, test::HttpResponse{200, fiftyMegabytes, {}});
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // An https registry that sends the request on to plain http.
    test::HttpsRedirector redirector(home.path(), server.url(QString()));
    ASSERT_NE(redirector.port(), 0);
    Endpoints secure = endpoints;
    secure.scheme = u"https"_s;
    Endpoints hasty = endpoints; // for the registry that never answers
    hasty.httpTimeoutMs = 200;

    const struct {
        const char *name;
        Endpoints endpoints;
        QString reference;
        QString error;
    } lookups[] = {
        {"500", endpoints, server.hostAndPort() + u"/failing"_s, u"HTTP 500"_s},
        {"50 MB body", endpoints, server.hostAndPort() + u"/huge"_s, u"The response is too large."_s},
        {"never answers", hasty, u"127.0.0.1:%1/app"_s.arg(silent.serverPort()), u"The request timed out."_s},
        {"https to http", secure, u"127.0.0.1:%1/app"_s.arg(redirector.port()), u"redirect"_s},
    };
    for (const auto &lookup : lookups) {
        SCOPED_TRACE(lookup.name);
        const DigestLookup result = await(RegistryClient(lookup.endpoints).remoteDigest(lookup.reference));
        EXPECT_EQ(result.digest, std::nullopt);
        EXPECT_TRUE(result.error.value_or(QString()).contains(lookup.error, Qt::CaseInsensitive))
            << result.error.value_or(u"(none)"_s).toStdString();
    }

    // The update check says why the registry could not tell, in the log.
    const QString failing = server.hostAndPort() + u"/failing"_s;
    const qsizetype before = model->console().logEntries().size();
    await(model->imageArea().updateImage(failing, u"sha256:local"_s, std::nullopt));
    const QList<LogEntry> log = model->console().logEntries().mid(before);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.first().output.startsWith(u"Unable to verify remote digest (HTTP 500). Pulling "_s))
        << log.first().output.toStdString();

    // The search API: results stay when later answers are garbage or too large.
    ImageSearchArea &search = model->imageSearchArea();
    server.setRoute(u"/v2/search/repositories/?query=nginx"_s,
                    test::HttpResponse{200, R"({"results":[{"name":"nginx"}]})", {}});
    server.setRoute(u"/v2/search/repositories/?query=garbage"_s,
                    test::HttpResponse{200, QByteArray("\xff\x00\x9c[{\"results\"", 12), {}});
    server.setRoute(u"/v2/search/repositories/?query=huge"_s, test::HttpResponse{200, fiftyMegabytes, {}});
    search.setSearchQuery(u"nginx"_s);
    await(search.searchImages());
    ASSERT_EQ(search.dockerHubResults().size(), 1);
    for (const auto &[query, error] : {std::pair{u"garbage"_s, u"Response could not be read."_s},
                                       std::pair{u"huge"_s, u"The response is too large."_s}}) {
        search.setSearchQuery(query);
        await(search.searchImages());
        EXPECT_TRUE(search.dockerHubError().startsWith(error)) << search.dockerHubError().toStdString();
        EXPECT_EQ(search.dockerHubResults().size(), 1);
    }
    expectNothingLost();
}
