#include "ui/window/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace moorline {

namespace {

constexpr int ConnectTimeoutMs = 1000;
// A request is one short line; anything longer is not from Moorline.
constexpr qsizetype MaximumRequest = 64;
const QByteArray ShowRequest = QByteArrayLiteral("show");

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent), m_name(name.isEmpty() ? serverName() : std::move(name))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName()
{
    const QString user = QString::number(::getuid());
#ifndef Q_OS_MACOS
    // $XDG_RUNTIME_DIR belongs to the user alone and lasts as long as the session.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QStringLiteral("/moorline-instance");
#endif
    // On macOS the temporary folder is the user's own.
    return QDir::tempPath() + QStringLiteral("/moorline-instance-") + user;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::notifyRunningInstance()
{
    if (sendShow())
        return true;
    if (listen())
        return false;
    // Another start may have won the race to listen: hand it the request instead.
    if (sendShow())
        return true;
    // Nothing answers and the socket cannot be taken: run alone rather than not at all.
    qWarning("moorline: cannot listen on %s; another start will not find this one", qPrintable(m_name));
    return false;
}

bool SingleInstance::sendShow()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return false;
    socket.write(ShowRequest + '\n');
    const bool written = socket.waitForBytesWritten(ConnectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(ConnectTimeoutMs);
    // An instance answered the connection: it is running, even if the request got lost.
    if (!written)
        qWarning("moorline: the running instance did not take the request to show its window");
    return true;
}

bool SingleInstance::listen()
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        if (m_server->serverError() != QAbstractSocket::AddressInUseError)
            return false;
        // Nothing answered on it, so the socket was left behind by a run that ended.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const qsizetype end = socket->peek(MaximumRequest + 1).indexOf('\n');
            if (end < 0) {
                if (socket->bytesAvailable() > MaximumRequest)
                    socket->abort(); // not a request of ours
                return;
            }
            const QByteArray request = socket->read(end + 1).trimmed();
            socket->disconnectFromServer();
            if (request == ShowRequest)
                Q_EMIT showRequested();
        });
    }
}

} // namespace moorline
