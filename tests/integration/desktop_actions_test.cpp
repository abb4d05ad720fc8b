// The Linux file viewer call over a private session bus: a file manager on the bus is asked
// to select the items; without one the containing folders are opened.
#include "platform/DesktopActions.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

// Stands in for a file manager's org.freedesktop.FileManager1 object.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
  public:
    QList<QStringList> shown;

  public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId)
        shown.append(uris);
    }
};

// Records the URLs the desktop would open.
class OpenedUrls : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;

  public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

TEST(DesktopActions, FileManagerSelectsItemsElseFoldersOpen)
{
    QProcess bus;
    bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s});
    if (!bus.waitForStarted(5000))
        GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    OpenedUrls urls;
    QDesktopServices::setUrlHandler(u"file"_s, &urls, "open");
    FileManagerStandIn fileManager;
    {
        QDBusConnection service =
            QDBusConnection::connectToBus(QString::fromUtf8(address), u"file-manager"_s);
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerObject(u"/org/freedesktop/FileManager1"_s, &fileManager,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(u"org.freedesktop.FileManager1"_s));

        const auto actions = makeDesktopActions();
        actions->showInFileViewer({u"/srv/my site"_s, u"/srv/other"_s});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, 5000));
        EXPECT_EQ(fileManager.shown,
                  (QList<QStringList>{{u"file:///srv/my%20site"_s, u"file:///srv/other"_s}}));
        EXPECT_TRUE(urls.opened.isEmpty());

        service.unregisterService(u"org.freedesktop.FileManager1"_s);
        service.unregisterObject(u"/org/freedesktop/FileManager1"_s);
    }
    QDBusConnection::disconnectFromBus(u"file-manager"_s);

    const auto actions = makeDesktopActions();
    actions->showInFileViewer({u"/srv/my site"_s, u"/srv/other"_s, u"/var/x"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return urls.opened.size() == 2; }, 5000));
    EXPECT_EQ(urls.opened, (QList<QUrl>{QUrl::fromLocalFile(u"/srv"_s), QUrl::fromLocalFile(u"/var"_s)}));
    EXPECT_EQ(fileManager.shown.size(), 1);

    QDesktopServices::unsetUrlHandler(u"file"_s);
    bus.kill();
    bus.waitForFinished(5000);
}

#include "desktop_actions_test.moc"
