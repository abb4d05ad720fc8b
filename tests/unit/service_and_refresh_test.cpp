// Refresh and service lifecycle against scripted tools: exact call sequences,
// failures and waits (the clock is shortened, nothing waits in real time).
#include "cli/ContainerCLI.h"
#include "state/ContainerViewModel.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

class ScriptedTool : public ::testing::Test {
  protected:
    void SetUp() override
    {
        clock = std::make_shared<ScaledClock>(0.0);
        model = std::make_unique<ContainerViewModel>(ViewModelServices{clock, Endpoints{}, nullptr});
    }
    void TearDown() override { ContainerCLI::setCandidatePathsOverride(std::nullopt); }

    // The script appends each argument vector to a call log before doing its work.
    void useTool(const QByteArray &body)
    {
        const QByteArray script = "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(callLog()) + "'\n" + body;
        ContainerCLI::setCandidatePathsOverride(
            QStringList{test::writeScript(home.path(), u"container"_s, script)});
    }
    QString callLog() const { return home.path() + u"/calls"_s; }
    QStringList calls() const
    {
        QFile file(callLog());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    test::TempHome home;
    std::shared_ptr<ScaledClock> clock;
    std::unique_ptr<ContainerViewModel> model;
};

const QByteArray statusRunning =
    "FIELD              VALUE\\nstatus             running\\nappRoot            /x/\\n";

} // namespace

TEST(StatusText, RunningMarkers)
{
    struct Case {
        QString out, err;
        bool running;
    };
    const Case cases[] = {
        {u"FIELD              VALUE\nSTATUS             Running\n"_s, QString(), true},
        {QString(), u"apiserver is running"_s, true},
        {u"status: running"_s, QString(), false},
        {u"status running"_s, QString(), false},
        {u"apiserver is not running"_s, QString(), false},
        {QString(), QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ContainerViewModel::statusTextShowsRunning(c.out, c.err), c.running) << c.out.toStdString();
}

TEST_F(ScriptedTool, StartThatNeverSeesTheServiceRunningTriesTwice)
{
    useTool("case \"$1 $2\" in\n"
            "'system start') n=$(grep -c '^system start' '" +
            QFile::encodeName(callLog()) +
            "'); echo \"start $n\"; "
            "echo \"launch $n\" >&2; exit 1 ;;\n"
            "*) echo 'apiserver is not running'; exit 1 ;;\nesac\n");
    EXPECT_FALSE(await(model->startService()));

    const QStringList log = calls();
    EXPECT_EQ(log.count(u"system start"_s), 2);
    EXPECT_EQ(log.count(u"system status"_s), 24);
    EXPECT_EQ(log.first(), u"system start"_s);
    EXPECT_EQ(log.at(13), u"system start"_s); // after 12 polls
    // 24 half-second polls and the 2-second pause between the rounds.
    EXPECT_EQ(clock->totalRequested(), std::chrono::milliseconds(14000));
    EXPECT_FALSE(model->isServiceRunning());
    // The console keeps the second start run.
    EXPECT_EQ(model->lastCommand(), u"container system start"_s);
    EXPECT_EQ(model->lastOutput(), u"start 2\n"_s);
    EXPECT_EQ(model->lastRawError(), u"launch 2\n"_s);
    EXPECT_EQ(model->lastError(), u"launch 2"_s);
    EXPECT_EQ(model->logEntries().size(), 2);
}

TEST_F(ScriptedTool, StartThatSeesTheServiceRunning)
{
    // Running from the third status poll on.
    useTool("case \"$1 $2\" in\n'system start') printf 'Launching container-apiserver...\\n' >&2 ;;\n"
            "*) [ $(grep -c '^system status' '" +
            QFile::encodeName(callLog()) + "') -ge 3 ] && printf '" + statusRunning +
            "' || { echo 'apiserver is not running'; exit 1; } ;;\nesac\n");
    EXPECT_TRUE(await(model->startService()));
    EXPECT_TRUE(model->isServiceRunning());
    EXPECT_EQ(calls().count(u"system status"_s), 3);
    EXPECT_EQ(model->lastOutput(), u"Service started."_s);
    EXPECT_EQ(model->lastError(), QString());
    ASSERT_EQ(model->logEntries().size(), 2);
    EXPECT_EQ(model->logEntries().at(1).output, u"Service started."_s);
    EXPECT_EQ(model->logEntries().at(1).error, u"Launching container-apiserver...\n"_s);
}

TEST_F(ScriptedTool, WaitMakesAtLeastOneAttempt)
{
    useTool("echo 'apiserver is not running'; exit 1");
    model->setIsServiceRunning(true);
    EXPECT_FALSE(await(model->waitForServiceRunning(0)));
    EXPECT_EQ(calls().size(), 1);
    EXPECT_EQ(clock->sleepCount(), 1);
    EXPECT_FALSE(model->isServiceRunning());
}

TEST_F(ScriptedTool, StopAppendsServiceStoppedEvenOnFailure)
{
    useTool("case \"$1 $2\" in\n'system stop') echo 'Error: stop failed' >&2; exit 1 ;;\n"
            "*) printf '" +
            statusRunning + "' ;;\nesac\n");
    await(model->stopService());
    EXPECT_EQ(model->lastOutput(), u"Service stopped."_s);
    EXPECT_EQ(model->lastError(), u"Error: stop failed"_s);
    EXPECT_EQ(model->logEntries().size(), 2);
    EXPECT_EQ(model->logEntries().last().output, u"Service stopped."_s);
    EXPECT_TRUE(model->isServiceRunning()); // the status check after the stop
    EXPECT_EQ(calls(), (QStringList{u"system stop"_s, u"system status"_s}));

    useTool("echo 'stopping service'");
    await(model->stopService());
    EXPECT_EQ(model->lastOutput(), u"stopping service\n\nService stopped."_s);
}

TEST_F(ScriptedTool, ListFailuresLeaveListsAlone)
{
    useTool("printf '[{\"configuration\":{\"name\":\"data\",\"driver\":\"local\"},\"id\":\"data\"}]\\n'");
    await(model->refreshVolumes(false));
    ASSERT_EQ(model->volumes().size(), 1);
    EXPECT_EQ(model->volumes().first().name, u"data"_s);

    for (const QByteArray &body :
         {QByteArray("echo 'Error: boom' >&2; exit 1"), QByteArray("printf '{\"a\":1}'"),
          QByteArray("printf 'plain text'"), QByteArray("printf '[{\"x\":1}] trailing'")}) {
        useTool(body);
        await(model->refreshVolumes(false));
        EXPECT_EQ(model->volumes().size(), 1) << body.constData();
    }
    EXPECT_TRUE(model->logEntries().isEmpty()); // nothing recorded without the flag

    useTool("printf '[]'");
    await(model->refreshVolumes(false));
    EXPECT_TRUE(model->volumes().isEmpty());
}

TEST_F(ScriptedTool, RecordedReloadShowsFailureButKeepsRawError)
{
    model->setLastRawError(u"earlier"_s);
    useTool("echo 'Error: interrupted: \"XPC connection error: Connection invalid\"' >&2; exit 1");
    await(model->refreshImages(true));
    EXPECT_EQ(model->lastCommand(), u"container image list --format json"_s);
    EXPECT_TRUE(model->lastError().startsWith(u"Container service is not running"_s));
    EXPECT_EQ(model->lastRawError(), u"earlier"_s);
    ASSERT_EQ(model->logEntries().size(), 1);
    EXPECT_TRUE(model->logEntries().first().error.contains(u"XPC connection error"_s));

    useTool("printf '[{\"id\":\"default\",\"configuration\":{\"name\":\"default\"}}]'");
    await(model->refreshNetworks(true));
    EXPECT_EQ(model->lastCommand(), u"container network list --format json"_s);
    EXPECT_TRUE(model->lastOutput().contains(u"\n"_s)); // pretty-printed
    EXPECT_EQ(model->lastError(), QString());
    EXPECT_EQ(model->networks().size(), 1);
}

TEST_F(ScriptedTool, ContainerReloadRemembersRunningContainers)
{
    useTool(
        "printf '[{\"id\":\"web\",\"status\":{\"state\":\"Running\"}},{\"id\":\"db\",\"status\":\"stopped\"},"
        "{\"id\":\"abc\",\"state\":\"running\"},"
        "{\"id\":\"web\",\"status\":\"running\"}]'");
    await(model->refreshContainers(false, false));
    EXPECT_EQ(model->containers().size(), 4); // the tool's order, no de-duplication
    EXPECT_FALSE(model->settings().lastRunningContainers());

    await(model->refreshContainers(false, true));
    EXPECT_EQ(model->settings().lastRunningContainers(), (QSet<QString>{u"web"_s, u"abc"_s}));
    EXPECT_EQ(calls().size(), 2);
}

TEST_F(ScriptedTool, AutoStartKeepsOnlyRememberedExistingContainers)
{
    useTool("case \"$1\" in\nlist) printf "
            "'[{\"id\":\"web\",\"status\":\"stopped\"},{\"id\":\"db\",\"status\":\"stopped\"},"
            "{\"id\":\"cache\",\"status\":\"running\"}]' ;;\nstart) echo \"$2\" ;;\nesac\n");
    await(model->refreshContainers(false, false));

    model->settings().setAutoStartContainers({u"web"_s, u"db"_s});
    model->settings().setLastRunningContainers({u"web"_s});
    await(model->autoStartContainers());
    EXPECT_EQ(calls().mid(1), QStringList{u"start web"_s});
    EXPECT_EQ(model->settings().autoStartContainers(), QSet<QString>{u"web"_s});
    EXPECT_EQ(model->lastCommand(), u"container start web"_s);
}

TEST_F(ScriptedTool, AutoStartWithoutRememberedRunsStartsEveryKnownKey)
{
    useTool("case \"$1\" in\nlist) printf "
            "'[{\"id\":\"web\",\"status\":\"stopped\"},{\"id\":\"db\",\"status\":\"stopped\"},"
            "{\"id\":\"cache\",\"status\":\"Running\"}]' ;;\nstart) echo \"$2\" ;;\nesac\n");
    await(model->refreshContainers(false, false));

    model->addAutoStart(u"db"_s);
    model->addAutoStart(u"cache"_s);
    model->addAutoStart(u"gone"_s);
    await(model->autoStartContainers());
    EXPECT_EQ(calls().mid(1), QStringList{u"start db"_s}); // cache runs already ("running" exactly, any case)
    EXPECT_EQ(model->settings().autoStartContainers(), (QSet<QString>{u"db"_s, u"cache"_s}));

    model->removeAutoStart(u"db"_s);
    EXPECT_EQ(model->settings().autoStartContainers(), QSet<QString>{u"cache"_s});
}

TEST_F(ScriptedTool, InitialLoadWithoutToolOpensInstallPrompt)
{
    ContainerCLI::setCandidatePathsOverride(QStringList{home.path() + u"/missing"_s});
    await(model->initialLoad());
    EXPECT_TRUE(model->showInstallPrompt());
    EXPECT_TRUE(model->containers().isEmpty());
    EXPECT_FALSE(QFile::exists(callLog()));
}

TEST_F(ScriptedTool, InitialLoadLoadsEveryListAndStaggersTheRest)
{
    useTool("case \"$1 $2\" in\n"
            "'list --all') printf '[{\"id\":\"web\",\"status\":{\"state\":\"stopped\"}}]' ;;\n"
            "'image list') printf "
            "'[{\"id\":\"abc\",\"configuration\":{\"name\":\"docker.io\\/library\\/nginx:latest\"}}]' ;;\n"
            "'volume list') printf '[{\"id\":\"data\"}]' ;;\n"
            "'network list') printf '[{\"id\":\"default\"}]' ;;\n"
            "'system status') printf '" +
            statusRunning +
            "' ;;\n"
            "start*) echo web ;;\nesac\n");
    model->settings().setAutoStartContainers({u"web"_s});

    await(model->initialLoad());
    EXPECT_EQ(model->containers().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model->networks().size() == 1 && calls().size() >= 7 &&
                   model->settings().lastRunningContainers().has_value();
        },
        5000));
    EXPECT_EQ(model->images().first().reference, u"docker.io/library/nginx:latest"_s);
    EXPECT_EQ(model->volumes().size(), 1);
    EXPECT_TRUE(model->isServiceRunning());
    const QStringList log = calls();
    // The first wait, then the status check's and the four staggered delays.
    EXPECT_EQ(clock->totalRequested(), std::chrono::milliseconds(150 + 200 + 350 + 300 + 450 + 600));
    EXPECT_TRUE(log.contains(u"start web"_s));
    EXPECT_EQ(log.count(u"list --all --format json"_s), 2); // again after the auto-start
    // The first reload does not remember; the one after the auto-start does.
    EXPECT_EQ(model->settings().lastRunningContainers(), QSet<QString>());
}
