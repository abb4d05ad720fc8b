// Installing the tool through a stand-in Homebrew: real child processes, a shortened clock.
#include "cli/ContainerCLI.h"
#include "state/system/InstallArea.h"
#include "state/system/ServiceArea.h"
#include "state/window/CommandConsole.h"
#include "state/window/ContainerViewModel.h"
#include "state/window/ErrorMessage.h"
#include "support/FakeTools.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qcorotimer.h>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace moorline;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using moorline::test::await;

namespace {

const QByteArray statusRunning = R"({"appRoot":"","status":"running"})"
                                 "\n";

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Whether a process is gone: no such process, or one that has ended and waits to be reaped.
bool processIsGone(qint64 pid)
{
    const QString stat = readText(u"/proc/%1/stat"_s.arg(pid));
    if (stat.isEmpty())
        return true;
    const qsizetype close = stat.lastIndexOf(u')');
    return close >= 0 && stat.mid(close + 2, 1) == u"Z"_s;
}

// A zero-scaled clock whose waits begin only once the stand-in Homebrew has reached its
// hang, so a time limit cannot pass before the child has even started.
class ClockAfterHang : public ScaledClock {
  public:
    explicit ClockAfterHang(QString pidsFile) : ScaledClock(0.0), m_pidsFile(std::move(pidsFile)) {}
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override
    {
        for (int attempt = 0; attempt < 2000 && !QFile::exists(m_pidsFile); ++attempt)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await ScaledClock::sleep(duration);
    }

  private:
    QString m_pidsFile;
};

QCoro::Task<> nothing()
{
    co_return;
}

const QStringList continuedSteps{u"start"_s, u"kernel"_s, u"refresh"_s};

// What the stand-in Homebrew does for each of its invocations (shell text; $tool is where the
// `container` executable belongs, `install_tool` puts it there, `hang` starts a child, runs its arguments and
// waits until killed).
struct Brew {
    QString listZstd = u"exit 0"_s;
    QString installZstd = u"exit 0"_s;
    QString installContainer =
        u"install_tool; echo '==> Pouring container--0.5.0.arm64_sequoia.bottle.tar.gz'"_s;
};

class Install : public ::testing::Test {
  protected:
    test::TempHome home;
    QTemporaryDir dir;
    QString toolPath = dir.path() + u"/bin/container"_s;
    QString brewPath = dir.path() + u"/homebrew/bin/brew"_s;
    // The tool Homebrew installs: copied to toolPath by the stand-in Homebrew.
    test::ScriptedTool stagedTool{
        dir.path() + u"/stage"_s,
        {{u"system start*"_s, {{0, "started\n", {}}}}, {u"system status*"_s, {{0, statusRunning, {}}}}}};
    std::shared_ptr<ContainerCLI> runner = std::make_shared<ContainerCLI>(QStringList{toolPath});
    std::shared_ptr<ScaledClock> clock;
    std::unique_ptr<CommandConsole> console;
    std::unique_ptr<ServiceArea> service;
    std::unique_ptr<InstallArea> area;
    QStringList steps; // the other areas' operations, in the order the installation ran them

    // Time passes at a twentieth of real time: the 300-second limit is 15 real seconds.
    void SetUp() override { build(std::make_shared<ScaledClock>(0.05)); }

    void build(std::shared_ptr<ScaledClock> newClock)
    {
        area.reset();
        service.reset();
        clock = std::move(newClock);
        console = std::make_unique<CommandConsole>(runner, clock);
        const AreaContext context{runner, clock, console.get(), nullptr, nullptr};
        service = std::make_unique<ServiceArea>(context);
        area = std::make_unique<InstallArea>(
            context,
            [this] {
                steps << u"start"_s;
                return service->startService();
            },
            [this] {
                steps << u"kernel"_s;
                return nothing();
            },
            [this] {
                steps << u"refresh"_s;
                return service->checkServiceStatus();
            },
            QStringList{dir.path() + u"/nowhere/brew"_s, brewPath});
        area->setGracePeriod(300ms);
    }

    void writeBrew(const Brew &brew)
    {
        const QString script =
            u"#!/bin/sh\n"
            "here=%1\ntool=%2\nstaged=%3\n"
            "echo \"$*\" >> \"$here/brew-calls\"\n"
            "echo \"$HOMEBREW_NO_INSTALL_CLEANUP $HOMEBREW_NO_ENV_HINTS $HOMEBREW_NO_AUTO_UPDATE\" > "
            "\"$here/brew-env\"\n"
            "install_tool() { mkdir -p \"$(dirname \"$tool\")\"; cp \"$staged\" \"$tool\"; }\n"
            "hang() { sleep 1000 & { echo $$; echo $!; } > \"$here/pids.new\"; mv \"$here/pids.new\" "
            "\"$here/pids\"; \"$@\"; wait; }\n"
            "case \"$*\" in\n"
            "'list zstd') %4 ;;\n"
            "'install zstd') %5 ;;\n"
            "'install container') %6 ;;\n"
            "esac\n"_s.arg(dir.path(), toolPath, stagedTool.path(), brew.listZstd, brew.installZstd,
                           brew.installContainer);
        QDir().mkpath(dir.path() + u"/homebrew/bin"_s);
        test::writeScript(dir.path() + u"/homebrew/bin"_s, u"brew"_s, script.toUtf8());
    }

    QStringList brewCalls() const
    {
        return readText(dir.path() + u"/brew-calls"_s).split(u'\n', Qt::SkipEmptyParts);
    }
    QString pidsFile() const { return dir.path() + u"/pids"_s; }
    // Every process of a hung Homebrew is gone, at the latest once the run's grace period is over.
    void expectHangLeftNothing() const
    {
        const QList<qint64> pids = hungPids();
        ASSERT_EQ(pids.size(), 2);
        for (const qint64 pid : pids)
            EXPECT_TRUE(QTest::qWaitFor([pid] { return processIsGone(pid); }, 10000)) << pid;
    }
    QList<qint64> hungPids() const
    {
        QList<qint64> pids;
        for (const QString &line : readText(pidsFile()).split(u'\n', Qt::SkipEmptyParts))
            pids << line.toLongLong();
        return pids;
    }
    QStringList loggedCommands() const
    {
        QStringList commands;
        for (const LogEntry &entry : console->logEntries())
            commands << entry.command;
        return commands;
    }
    LogEntry lastEntryFor(const QString &command) const
    {
        const QList<LogEntry> entries = console->logEntries();
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
            if (entry->command == command)
                return *entry;
        }
        ADD_FAILURE() << "no log entry for " << command.toStdString();
        return {};
    }

    // The end of an installation that went on: the service started (or the failure to
    // start it shown), the kernel step shown, the progress sheet closed.
    void expectContinued(const QString &lastError = {}) const
    {
        EXPECT_EQ(steps, continuedSteps);
        EXPECT_EQ(console->lastCommand(), u"container system kernel set"_s);
        EXPECT_EQ(console->lastOutput(), u"Configuring kernel..."_s);
        EXPECT_EQ(console->lastRawError(), QString());
        EXPECT_EQ(console->lastError(), lastError);
        EXPECT_EQ(service->isServiceRunning(), lastError.isEmpty());
        EXPECT_FALSE(area->isInstallingContainer());
        EXPECT_FALSE(area->showInstallStatus());
    }
};

struct OutcomeCase {
    const char *name;
    Brew brew;
    QStringList brewCalls;
    QStringList brewLog; // the log entries of Homebrew runs, in order
    bool continues;
    QString lastError; // at the end

    QString lastRawError;
};

void PrintTo(const OutcomeCase &c, std::ostream *out)
{
    *out << c.name;
}

class InstallOutcome : public Install, public ::testing::WithParamInterface<OutcomeCase> {};

const QString startFailure =
    u"Container service could not be started. Please run manually: container system start"_s;
const QString zstdFailure = u"zstd could not be installed. Please run in Terminal: brew install zstd"_s;

INSTANTIATE_TEST_SUITE_P(
    Brew, InstallOutcome,
    ::testing::Values(
        OutcomeCase{"ZstdPresentInstallSucceeds",
                    {},
                    {u"list zstd"_s, u"install container"_s},
                    {u"brew install container"_s},
                    true,
                    {},
                    {}},
        OutcomeCase{"ZstdInstalledFirst",
                    {u"echo 'Error: No such keg' >&2; exit 1"_s, u"echo '==> Pouring zstd'"_s},
                    {u"list zstd"_s, u"install zstd"_s, u"install container"_s},
                    {u"brew install zstd"_s, u"brew install zstd"_s, u"brew install container"_s},
                    true,
                    {},
                    {}},
        OutcomeCase{"ZstdNotInstallable",
                    {u"exit 1"_s, u"echo 'Error: zstd: no bottle available' >&2; exit 1"_s},
                    {u"list zstd"_s, u"install zstd"_s},
                    {u"brew install zstd"_s, u"brew install zstd"_s},
                    false,
                    zstdFailure,
                    u"Error: zstd: no bottle available\n"_s},
        OutcomeCase{"InstallFails",
                    {u"exit 0"_s, u"exit 0"_s, u"echo 'Error: container: no bottle available' >&2; exit 1"_s},
                    {u"list zstd"_s, u"install container"_s},
                    {u"brew install container"_s},
                    false,
                    errorMessage(1, u"Error: container: no bottle available\n"_s),
                    u"Error: container: no bottle available\n"_s},
        // The tool exists but Homebrew fails on something else: it counts as installed.
        OutcomeCase{"FailsButToolAppeared",
                    {u"exit 0"_s, u"exit 0"_s, u"install_tool; echo 'Error: linking failed' >&2; exit 1"_s},
                    {u"list zstd"_s, u"install container"_s},
                    {u"brew install container"_s},
                    true,
                    {},
                    {}},
        // The output alone says it is done (Homebrew's exit code says otherwise, and the tool
        // is not where it is looked for: the service then cannot start).
        OutcomeCase{"AlreadyInstalledWithNonZeroExit",
                    {u"exit 0"_s, u"exit 0"_s,
                     u"echo 'Warning: container 0.5.0 is already installed and up-to-date.' >&2; "
                     "exit 1"_s},
                    {u"list zstd"_s, u"install container"_s},
                    {u"brew install container"_s},
                    true,
                    startFailure,
                    {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_P(InstallOutcome, RunsHomebrewAndGoesOnOnlyWhenInstalled)
{
    const OutcomeCase &c = GetParam();
    writeBrew(c.brew);
    qputenv("HOMEBREW_NO_AUTO_UPDATE", "0");
    await(area->installContainerTool());

    EXPECT_EQ(brewCalls(), c.brewCalls);
    QStringList brewLog = loggedCommands();
    brewLog.removeIf([](const QString &command) { return !command.startsWith(u"brew "_s); });
    EXPECT_EQ(brewLog, c.brewLog);
    EXPECT_EQ(readText(dir.path() + u"/brew-env"_s), u"1 1 1\n"_s); // the app's own value replaced
    EXPECT_FALSE(area->showHomebrewPrompt());
    if (c.continues) {
        expectContinued(c.lastError);
    } else {
        EXPECT_TRUE(steps.isEmpty());
        EXPECT_EQ(console->lastError(), c.lastError);
        EXPECT_EQ(console->lastRawError(), c.lastRawError);
        EXPECT_FALSE(area->isInstallingContainer());
        EXPECT_TRUE(stagedTool.calls().isEmpty());
    }
}

TEST_F(Install, RecordsHomebrewOutputAsWrittenAndZstdProgress)
{
    Brew brew;
    brew.listZstd = u"exit 1"_s;
    brew.installZstd = u"echo '==> Pouring zstd'; echo 'Warning: slow mirror' >&2"_s;
    // No tool appears: the run is never stopped early, so its texts are whole.
    brew.installContainer = u"echo '{\"b\":1, \"a\":2}'; echo 'Warning: a note' >&2"_s;
    writeBrew(brew);
    await(area->installContainerTool());

    const QList<LogEntry> entries = console->logEntries();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries.at(0).command, u"brew install zstd"_s);
    EXPECT_EQ(entries.at(0).output, u"Installing zstd..."_s);
    EXPECT_EQ(entries.at(0).error, QString());
    EXPECT_EQ(entries.at(1).command, u"brew install zstd"_s);
    EXPECT_EQ(entries.at(1).output, u"==> Pouring zstd\n"_s);
    EXPECT_EQ(entries.at(1).error, u"Warning: slow mirror\n"_s);
    EXPECT_EQ(entries.at(2).command, u"brew install container"_s);
    EXPECT_EQ(entries.at(2).output, u"{\"b\":1, \"a\":2}\n"_s); // not pretty-printed
    EXPECT_EQ(entries.at(2).error, u"Warning: a note\n"_s);
    expectContinued(startFailure);
}

// Homebrew's output is shown as it arrives, also where a character is split between two
// chunks: the stand-in writes "Caf" and the first byte of "é", and writes the rest only once
// the console has shown "Caf".
TEST_F(Install, LiveOutputShowsACharacterSplitBetweenChunksWhole)
{
    Brew brew;
    brew.installContainer = u"printf 'Caf\\303'; while [ ! -e \"$here/go\" ]; do sleep 0.01; done; "
                            "printf '\\251 ok\\n'; exit 1"_s;
    writeBrew(brew);
    QStringList shown;
    QObject::connect(console.get(), &CommandConsole::lastOutputChanged, console.get(), [&] {
        if (console->lastCommand() != InstallArea::homebrewInstallLabel)
            return;
        shown.append(console->lastOutput());
        if (console->lastOutput() == u"Caf"_s) {
            QFile go(dir.path() + u"/go"_s);
            EXPECT_TRUE(go.open(QIODevice::WriteOnly));
        }
    });
    await(area->installContainerTool());

    const qsizetype first = shown.indexOf(u"Caf"_s);
    ASSERT_GE(first, 0) << shown.join(u" | "_s).toStdString();
    EXPECT_EQ(shown.mid(first), (QStringList{u"Caf"_s, u"Caf\u00e9 ok\n"_s}));
    EXPECT_EQ(lastEntryFor(InstallArea::homebrewInstallLabel).output, u"Caf\u00e9 ok\n"_s);
}

// Homebrew hangs in its post-install step after putting the tool in place: the run is
// stopped because the tool is there (long before the time limit), recorded as the success it
// is, and the installation goes on.
TEST_F(Install, PostInstallHangIsStoppedOnceTheToolAppears)
{
    Brew brew;
    brew.installContainer = u"echo '==> Pouring container'; echo '==> Running post-install'; "
                            "echo '######## 100.0%' >&2; hang install_tool"_s;
    writeBrew(brew);
    QString shownError = u"(not recorded)"_s;
    QObject::connect(console.get(), &CommandConsole::logEntriesChanged, console.get(), [&] {
        if (console->logEntries().last().command == u"brew install container"_s)
            shownError = console->lastError();
    });
    await(area->installContainerTool());

    EXPECT_LT(clock->totalRequested(), InstallArea::installTimeLimit);
    const LogEntry entry = lastEntryFor(u"brew install container"_s);
    EXPECT_TRUE(entry.output.contains(u"Running post-install"_s)) << entry.output.toStdString();
    EXPECT_EQ(entry.error, u"######## 100.0%\n"_s); // without "Cancelled."
    EXPECT_EQ(shownError, QString());
    expectContinued();
    expectHangLeftNothing();
}

// Homebrew says its post-install step failed, then hangs without putting the tool in place:
// the sign in its output ends the run at the next poll, and the installation goes on.
TEST_F(Install, CompletionSignInTheOutputStopsAHungRun)
{
    build(std::make_shared<ClockAfterHang>(pidsFile()));
    Brew brew;
    brew.installContainer =
        u"echo 'Warning: The post-install step did not complete successfully' >&2; hang"_s;
    writeBrew(brew);
    await(area->installContainerTool());

    EXPECT_LT(clock->totalRequested(), InstallArea::installTimeLimit);
    const LogEntry entry = lastEntryFor(u"brew install container"_s);
    EXPECT_TRUE(entry.error.contains(u"post-install step did not complete"_s)) << entry.error.toStdString();
    EXPECT_FALSE(steps.isEmpty()); // it counted as installed and went on
    expectHangLeftNothing();
}

// Homebrew hangs without any sign: stopped once the clock says the limit (300 seconds unless
// set otherwise) has passed, polled once a second, and recorded as timed out after the limit;
// nothing after it runs.
TEST_F(Install, HangWithoutSignIsStoppedAtTheTimeLimit)
{
    for (const std::chrono::seconds limit : {InstallArea::installTimeLimit, std::chrono::seconds(7)}) {
        SCOPED_TRACE(limit.count());
        QFile::remove(pidsFile());
        build(std::make_shared<ClockAfterHang>(pidsFile()));
        area->setTimeLimit(limit);
        Brew brew;
        brew.installContainer = u"echo '==> Fetching container'; echo 'Warning: slow' >&2; hang"_s;
        writeBrew(brew);
        await(area->installContainerTool());

        EXPECT_EQ(clock->sleepCount(), limit.count() + 1);
        EXPECT_EQ(clock->totalRequested(), limit + 1s);
        const LogEntry entry = lastEntryFor(u"brew install container"_s);
        EXPECT_EQ(console->lastCommand(), u"brew install container"_s);
        EXPECT_TRUE(entry.output.contains(u"Fetching container"_s)) << entry.output.toStdString();
        const QString timedOut = u"Timed out after %1 s."_s.arg(limit.count());
        EXPECT_EQ(entry.error, u"Warning: slow\n"_s + timedOut);
        EXPECT_EQ(console->lastError(), u"Warning: slow\n"_s + timedOut);
        EXPECT_TRUE(steps.isEmpty());
        EXPECT_FALSE(area->isInstallingContainer());
        expectHangLeftNothing();
    }
}

TEST_F(Install, ServiceThatWillNotStartIsReportedAndTheRestStillRuns)
{
    const test::ScriptedTool failing{dir.path() + u"/stage"_s,
                                     {{u"system start*"_s, {{1, {}, "Error: launchd refused\n"}}},
                                      {u"system status*"_s, {{1, "apiserver is not running\n", {}}}}}};
    writeBrew({});
    await(area->installContainerTool());

    expectContinued(startFailure);
}

TEST_F(Install, WithoutHomebrewOpensItsPromptOnly)
{
    QDir().mkpath(dir.path() + u"/homebrew/bin/brew"_s); // a folder is no executable
    QStringList changes;
    QObject::connect(area.get(), &InstallArea::isInstallingContainerChanged, area.get(),
                     [&] { changes << u"installing"_s; });
    QObject::connect(area.get(), &InstallArea::showInstallStatusChanged, area.get(),
                     [&] { changes << u"status"_s; });
    area->setHomebrewPaths({dir.path() + u"/nowhere/brew"_s, brewPath});
    await(area->installContainerTool());

    EXPECT_TRUE(area->showHomebrewPrompt());
    EXPECT_EQ(console->lastError(), u"Homebrew is not installed. Please install Homebrew and try again."_s);
    EXPECT_TRUE(console->logEntries().isEmpty());
    EXPECT_TRUE(changes.isEmpty()); // the progress sheet never opened
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(Install, ToolThereAlreadyOnlyConfiguresTheKernel)
{
    writeBrew({});
    QDir().mkpath(dir.path() + u"/bin"_s);
    ASSERT_TRUE(QFile::copy(stagedTool.path(), toolPath));
    await(area->installContainerTool());

    EXPECT_EQ(steps, QStringList{u"kernel"_s});
    EXPECT_TRUE(brewCalls().isEmpty());
    EXPECT_TRUE(console->logEntries().isEmpty());
    EXPECT_FALSE(area->showHomebrewPrompt());
    EXPECT_FALSE(area->isInstallingContainer());
    EXPECT_FALSE(area->showInstallStatus());
}

TEST_F(Install, FirstExecutableHomebrewIsUsed)
{
    writeBrew({});
    const QString notExecutable = dir.path() + u"/plain/brew"_s;
    QDir().mkpath(dir.path() + u"/plain"_s);
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    area->setHomebrewPaths({dir.path() + u"/nowhere/brew"_s, notExecutable, dir.path() + u"/homebrew/bin"_s,
                            brewPath, u"/bin/sh"_s});
    EXPECT_EQ(area->homebrewExecutableURL(), std::optional<QString>(brewPath));
}

// The view model wires the service start and the reload; its first load opens the install prompt.
TEST_F(Install, ThroughTheViewModel)
{
    writeBrew({});
    ContainerViewModel model{ViewModelServices{runner, clock, Endpoints{}, nullptr}};
    InstallArea &install = model.installArea();
    await(model.initialLoad());
    EXPECT_TRUE(install.showInstallPrompt());

    install.setHomebrewPaths({brewPath});
    await(install.installContainerTool());
    const QStringList calls = stagedTool.calls();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first(), u"system start --enable-kernel-install"_s);
    EXPECT_TRUE(calls.contains(u"list --all --format json"_s)) << calls.join(u" | "_s).toStdString();
    EXPECT_TRUE(model.serviceArea().isServiceRunning());
    EXPECT_FALSE(install.isInstallingContainer());
    EXPECT_FALSE(install.showInstallStatus());
}

} // namespace
