// One instance per user session: the local socket between two starts, and the real program
// started twice.
#include "support/TestSupport.h"
#include "ui/window/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

class SingleInstanceTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString name = dir.path() + u"/instance"_s;
};

TEST_F(SingleInstanceTest, TheSecondStartHandsOverAndTheFirstIsAskedToShow)
{
    SingleInstance first(name);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    EXPECT_FALSE(first.notifyRunningInstance());
    EXPECT_TRUE(first.isListening());

    SingleInstance second(name);
    EXPECT_TRUE(second.notifyRunningInstance());
    EXPECT_FALSE(second.isListening());
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown.size(), 1);

    // A third start is handed over as well.
    SingleInstance third(name);
    EXPECT_TRUE(third.notifyRunningInstance());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 5000));
}

TEST_F(SingleInstanceTest, ASocketLeftBehindIsTakenOver)
{
    // What a crashed run leaves: a file where the socket was, with nothing listening.
    {
        QFile stale(name);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first(name);
    EXPECT_FALSE(first.notifyRunningInstance());
    EXPECT_TRUE(first.isListening());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    SingleInstance second(name);
    EXPECT_TRUE(second.notifyRunningInstance());
    EXPECT_TRUE(shown.wait(5000));
}

TEST_F(SingleInstanceTest, OtherTrafficOnTheSocketShowsNothingAndBreaksNothing)
{
    SingleInstance first(name);
    ASSERT_FALSE(first.notifyRunningInstance());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    const QList<QByteArray> messages = {"hello\n", "show me\n", QByteArray(500, 'x'), QByteArray("\0\n", 2),
                                        "sho"};
    for (const QByteArray &message : messages) {
        QLocalSocket socket;
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(message);
        socket.waitForBytesWritten(5000);
        QTest::qWait(20);
        socket.disconnectFromServer();
    }
    QTest::qWait(50);
    EXPECT_EQ(shown.size(), 0);

    // Still answering a real request afterwards.
    SingleInstance second(name);
    EXPECT_TRUE(second.notifyRunningInstance());
    EXPECT_TRUE(shown.wait(5000));
}

TEST_F(SingleInstanceTest, TheSocketIsTheUsersOwn)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    const QString inRuntime = SingleInstance::serverName();
    qunsetenv("XDG_RUNTIME_DIR");
    const QString withoutRuntime = SingleInstance::serverName();
    qputenv("XDG_RUNTIME_DIR", saved);
#ifdef Q_OS_MACOS
    Q_UNUSED(inRuntime);
#else
    EXPECT_EQ(inRuntime, dir.path() + u"/moorline-instance"_s);
#endif
    // Elsewhere the user's id keeps users apart.
    EXPECT_TRUE(withoutRuntime.endsWith(u"-"_s + QString::number(::getuid())))
        << withoutRuntime.toStdString();
}

// The program itself, started under the offscreen platform in a throwaway home.
class ApplicationTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = home.path();
        env.insert(u"HOME"_s, root);
        env.insert(u"XDG_CONFIG_HOME"_s, root + u"/.config"_s);
        env.insert(u"XDG_DATA_HOME"_s, root + u"/.local/share"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, root);
        env.insert(u"CONTAINER_APP_ROOT"_s, root + u"/app-root"_s);
        env.insert(u"MOORLINE_CONTAINER_TOOL"_s, test::simToolPath());
        env.insert(u"MOORLINE_HTTP_SCHEME"_s, u"http"_s);
        env.insert(u"MOORLINE_GITHUB_API_HOST"_s, u"127.0.0.1:9"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"MOORLINE_TRACE_INSTANCE"_s, u"1"_s);
        env.remove(u"MOORLINE_SCREENSHOT"_s);
        environment = env;
    }

    void start(QProcess &process, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(MOORLINE_APP_PATH), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Waits until the process has printed this line on standard error this many times.
    static bool waitForLine(QProcess &process, QByteArray &seen, const QByteArray &line, int times = 1)
    {
        return QTest::qWaitFor(
                   [&] {
                       seen += process.readAllStandardError();
                       return seen.count("moorline: " + line + '\n') >= times ||
                              process.state() == QProcess::NotRunning;
                   },
                   60000) &&
               seen.count("moorline: " + line + '\n') >= times;
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
};

TEST_F(ApplicationTest, ASecondStartBringsTheFirstOnesWindowForwardAndExits)
{
    QProcess first;
    start(first);
    QByteArray firstLog;
    ASSERT_TRUE(waitForLine(first, firstLog, "running instance listening")) << firstLog.toStdString();
    // Without a tray the window opens at launch.
    ASSERT_TRUE(waitForLine(first, firstLog, "main window brought forward")) << firstLog.toStdString();

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(
        second.readAllStandardError().contains("moorline: asked the running instance to show its window"));

    ASSERT_TRUE(waitForLine(first, firstLog, "show requested")) << firstLog.toStdString();
    ASSERT_TRUE(waitForLine(first, firstLog, "main window brought forward", 2)) << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished(10000);
    }
}

TEST_F(ApplicationTest, HelpAndVersionAnswerWithoutADisplay)
{
    // The X11 platform with no display to open: creating the application would abort.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    const QList<QPair<QString, QByteArray>> cases = {
        {u"--version"_s, "Moorline " MOORLINE_APP_VERSION "\n"},
        {u"-v"_s, "Moorline " MOORLINE_APP_VERSION "\n"},
        {u"--help"_s, "--version"},
        {u"-h"_s, "Usage:"},
    };
    for (const auto &[argument, expected] : cases) {
        QProcess process;
        start(process, {argument});
        ASSERT_TRUE(process.waitForFinished(30000)) << argument.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << argument.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << argument.toStdString();
        const QByteArray out = process.readAllStandardOutput();
        EXPECT_TRUE(out.contains(expected)) << argument.toStdString() << ": " << out.toStdString();
    }
}

} // namespace
