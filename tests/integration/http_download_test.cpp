// The GET that writes its body into a file as it arrives, against a server of the test's own
// on 127.0.0.1.
#include "registry/HttpFetch.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

// A caller as the app has them: its access manager lives on its frame and goes, with the
// reply, the moment the download has returned.
QCoro::Task<HttpDownloadResult> downloadOnOwnManager(QString url, QFile *file, qint64 maxBytes)
{
    QNetworkAccessManager network;
    const QNetworkRequest request{QUrl(url)};
    co_return co_await httpGetToFile(network, request, *file, maxBytes, std::chrono::seconds(10));
}

} // namespace

TEST(HttpDownload, TheFileHoldsTheWholeBodyOrTheFailureSaysWhy)
{
    test::LoopbackHttpServer server;
    // Large enough to arrive in many pieces.
    const QByteArray body = QByteArray(3 * 1024 * 1024, 'k') + "end";
    server.setRoute(u"/kernel"_s, test::HttpResponse{200, body, {}});
    server.setRoute(u"/moved"_s, test::HttpResponse::redirect(server.url(u"/kernel"_s)));
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    QTemporaryDir dir;
    const qint64 roomy = 2 * body.size();
    struct Case {
        const char *what;
        QString url;
        QString file;
        qint64 maxBytes;
        QString failure; // a part of it; empty: the download succeeds
    };
    const QList<Case> cases = {
        {"whole body", server.url(u"/kernel"_s), dir.filePath(u"a"_s), roomy, {}},
        {"through a redirect", server.url(u"/moved"_s), dir.filePath(u"b"_s), roomy, {}},
        {"error status", server.url(u"/missing"_s), dir.filePath(u"c"_s), roomy, u"/missing"_s},
        {"larger than allowed", server.url(u"/kernel"_s), dir.filePath(u"d"_s), body.size() - 1,
         u"The response is too large."_s},
        {"connection refused", u"http://127.0.0.1:%1/kernel"_s.arg(closedPort), dir.filePath(u"e"_s), roomy,
         u"Connection refused"_s},
        {"disk full", server.url(u"/kernel"_s), u"/dev/full"_s, roomy, u"No space left on device"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(c.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const HttpDownloadResult result = await(downloadOnOwnManager(c.url, &file, c.maxBytes));
        file.close();
        if (c.failure.isEmpty()) {
            EXPECT_EQ(result.failure, std::nullopt);
            EXPECT_EQ(result.status, 200);
            QFile written(c.file);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_TRUE(written.readAll() == body);
        } else {
            ASSERT_TRUE(result.failure);
            EXPECT_TRUE(result.failure->contains(c.failure, Qt::CaseInsensitive))
                << result.failure->toStdString();
        }
    }
}
