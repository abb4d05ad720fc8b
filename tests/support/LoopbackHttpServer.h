#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace moorline::test {

// One answer of the loopback server.
struct HttpResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static HttpResponse redirect(const QString &location, int status = 302);
};

// A small HTTP/1.1 server on 127.0.0.1 inside the test process: it answers GET requests
// from a table of paths (404 for any other) and remembers every requested path. Each
// connection serves one request and is closed.
class LoopbackHttpServer : public QObject {
  public:
    LoopbackHttpServer();

    quint16 port() const { return m_server.serverPort(); }
    // "127.0.0.1:port", the form the endpoints take.
    QString hostAndPort() const;
    // "http://127.0.0.1:port" followed by the path.
    QString url(const QString &path) const;

    void setRoute(const QString &path, HttpResponse response) { m_routes.insert(path, std::move(response)); }
    QStringList requestedPaths() const { return m_requested; }
    // The request line and headers of every request, in order.
    QList<QByteArray> requestHeads() const { return m_heads; }

  private:
    void serve(class QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, HttpResponse> m_routes;
    QStringList m_requested;
    QList<QByteArray> m_heads;
};

} // namespace moorline::test
