#include "support/LoopbackHttpServer.h"

#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace moorline::test {

HttpResponse HttpResponse::redirect(const QString &location, int status)
{
    HttpResponse response;
    response.status = status;
    response.headers.append({"Location", location.toUtf8()});
    return response;
}

LoopbackHttpServer::LoopbackHttpServer()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot listen on 127.0.0.1: %s", qPrintable(m_server.errorString()));
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QString LoopbackHttpServer::hostAndPort() const
{
    return u"127.0.0.1:%1"_s.arg(port());
}

QString LoopbackHttpServer::url(const QString &path) const
{
    return u"http://"_s + hostAndPort() + path;
}

void LoopbackHttpServer::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine.at(1)) : QString();
        m_requested.append(path);
        m_heads.append(request.left(request.indexOf("\r\n\r\n")));
        HttpResponse response;
        if (m_routes.contains(path))
            response = m_routes.value(path);
        else
            response.status = 404, response.body = "not found";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        socket->write(head + "\r\n" + response.body);
        socket->disconnectFromHost();
    });
}

} // namespace moorline::test
