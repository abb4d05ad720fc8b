#include "state/ContainerViewModel.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

TEST(ErrorMessage, FriendlyMessageTable)
{
    const QString serviceDown =
        u"Container service is not running or not reachable. Start it with: container system start.\n\nRaw: "_s;
    struct Case {
        qint32 exitCode;
        QString stderrText;
        QString expected;
    };
    const Case cases[] = {
        {0, u"warning: something"_s, QString()},
        {1, u"  Error: Operation NOT permitted\n"_s,
         u"Container CLI is blocked. Check that the app sandbox is disabled and the service is running "
         u"(container "
         "system start).\n\nRaw: Error: Operation NOT permitted"_s},
        {1, u"Error: interrupted: \"XPC Connection Error: Connection invalid\"\n"_s,
         serviceDown + u"Error: interrupted: \"XPC Connection Error: Connection invalid\""_s},
        {1, u"apiserver is not running"_s, serviceDown + u"apiserver is not running"_s},
        {127, u"/usr/bin/env: 'container': No such file or directory\n"_s,
         u"Container CLI was not found. Check the install path (e.g. /usr/local/bin/container).\n\nRaw: "
         "/usr/bin/env: 'container': No such file or directory"_s},
        {1, u"notFound: content with digest sha256:abc"_s,
         u"The local image store is inconsistent. Stop the service and reset the store, then pull "
         u"again.\n\nRaw: "
         "notFound: content with digest sha256:abc"_s},
        {1, u"brew: Permission denied"_s,
         u"Homebrew needs permissions to install. Run the installation in Terminal.\n\nRaw: brew: Permission denied"_s},
        {1, u"\n brew failed \n"_s, u"brew failed"_s},
        {127, QString(), u"Unknown error (exit code 127)."_s},
        {2, u"\n\n  \n"_s, u"Unknown error (exit code 2)."_s},
        {-1, u"execve: Permission denied"_s, u"execve: Permission denied"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ContainerViewModel::errorMessage(c.exitCode, c.stderrText), c.expected)
            << c.stderrText.toStdString();
}

TEST(CommandLog, KeepsNewestThousandEntries)
{
    ContainerViewModel model;
    QSignalSpy changes(&model, &ContainerViewModel::logEntriesChanged);
    for (int i = 1; i <= 1001; ++i)
        model.appendLogEntry(u"cmd %1"_s.arg(i), u"out"_s, QString());
    ASSERT_EQ(model.logEntries().size(), 1000);
    EXPECT_EQ(model.logEntries().first().command, u"cmd 2"_s);
    EXPECT_EQ(model.logEntries().last().command, u"cmd 1001"_s);
    EXPECT_EQ(changes.size(), 1001);
    EXPECT_NE(model.logEntries().at(0).id, model.logEntries().at(1).id);

    model.clearLogs();
    EXPECT_TRUE(model.logEntries().isEmpty());
    model.clearLogs();
    EXPECT_EQ(changes.size(), 1002); // clearing an empty log notifies nobody
}

TEST(Properties, NotifyOnlyOnRealChange)
{
    ContainerViewModel model;
    QSignalSpy commandSpy(&model, &ContainerViewModel::lastCommandChanged);
    QSignalSpy runningSpy(&model, &ContainerViewModel::isServiceRunningChanged);
    QSignalSpy imagesSpy(&model, &ContainerViewModel::imagesChanged);

    model.setLastCommand(u"container list"_s);
    model.setLastCommand(u"container list"_s);
    model.setIsServiceRunning(false);
    model.setIsServiceRunning(true);
    model.setIsServiceRunning(true);

    const ImageListItem image{u"sha"_s, u"nginx"_s, u"1.0 MB"_s, JSONObject{{u"a"_s, 1}}};
    model.setImages({image});
    model.setImages({ImageListItem{u"sha"_s, u"nginx"_s, u"1.0 MB"_s, JSONObject{{u"a"_s, 1.0}}}});
    model.setImages({});

    EXPECT_EQ(commandSpy.size(), 1);
    EXPECT_EQ(runningSpy.size(), 1);
    EXPECT_EQ(imagesSpy.size(), 2);

    // Every property of the state object is observable.
    const QMetaObject *meta = model.metaObject();
    EXPECT_EQ(meta->propertyCount() - meta->propertyOffset(), 27);
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        EXPECT_TRUE(meta->property(i).hasNotifySignal()) << meta->property(i).name();
}

TEST(Properties, InitialValues)
{
    ContainerViewModel model;
    EXPECT_TRUE(model.containers().isEmpty());
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.isServiceRunning());
    EXPECT_EQ(model.selectedRegistry(), RegistryOption::DockerHub);
    EXPECT_TRUE(model.lastCommand().isEmpty());
    EXPECT_FALSE(model.showInstallPrompt());
}

TEST(DecodeJSONObjectArray, RunsOffTheMainThreadAndKeepsObjects)
{
    ContainerViewModel model;
    const auto objects = test::await(model.decodeJSONObjectArray(u"[1, {\"a\": true}, \"x\", null]"_s));
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->size(), 1);
    EXPECT_EQ(member(objects->at(0), u"a"), JSONValue::boolean(true));
    EXPECT_FALSE(test::await(model.decodeJSONObjectArray(u"{\"a\": 1}"_s)));
    EXPECT_FALSE(test::await(model.decodeJSONObjectArray(QString())));
}
