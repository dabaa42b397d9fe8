#include "singleinstance.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace SingleInstance {

bool askRunningInstanceToShow(const QString& serverName)
{
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(ConnectWaitMs))
        return false;

    const QByteArray request(WakeUp);
    const QByteArray expected(Answer);
    socket.write(request);
    if (!socket.waitForBytesWritten(WriteWaitMs)) {
        socket.disconnectFromServer();
        return false;
    }

    // Bytes are only peeked while waiting, so that the final read takes
    // everything that arrived, extra bytes included.
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        const QByteArray sofar = socket.peek(socket.bytesAvailable());
        if (sofar.size() >= expected.size() || !expected.startsWith(sofar))
            break;
        const qint64 left = AnswerWaitMs - elapsed.elapsed();
        if (left <= 0)
            break;
        if (!socket.waitForReadyRead(static_cast<int>(left))
            && socket.state() != QLocalSocket::ConnectedState)
            break;
    }

    const QByteArray answer = socket.readAll();
    if (answer == expected)
        return true;
    socket.disconnectFromServer();
    return false;
}

} // namespace SingleInstance

namespace {

const char BufferProperty[] = "dovrecan_request";

} // namespace

SingleInstanceServer::SingleInstanceServer(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // No access options: with them Qt binds elsewhere and renames the socket
    // over the name, silently taking it from a live instance. A plain bind
    // claims the name or fails.
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceServer::slotNewConnection);
}

SingleInstanceServer::~SingleInstanceServer() = default;

bool SingleInstanceServer::listen(const QString& name)
{
    if (m_server->listen(name)) {
        restrictToUser();
        return true;
    }
    if (m_server->serverError() != QAbstractSocket::AddressInUseError) {
        qDebug() << "SingleInstanceServer: cannot listen on" << name << m_server->errorString();
        return false;
    }
    // A socket file nobody accepts on is what a crash leaves behind.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(SingleInstance::ConnectWaitMs)) {
        probe.abort();
        qDebug() << "SingleInstanceServer: another instance holds" << name;
        return false;
    }
    QLocalServer::removeServer(name);
    if (m_server->listen(name)) {
        restrictToUser();
        return true;
    }
    qDebug() << "SingleInstanceServer: cannot listen on" << name << m_server->errorString();
    return false;
}

void SingleInstanceServer::restrictToUser()
{
    // Only the same user may wake this instance.
    if (!QFile::setPermissions(m_server->fullServerName(), QFile::ReadOwner | QFile::WriteOwner))
        qDebug() << "SingleInstanceServer: cannot restrict" << m_server->fullServerName();
}

bool SingleInstanceServer::isListening() const
{
    return m_server->isListening();
}

QString SingleInstanceServer::fullServerName() const
{
    return m_server->fullServerName();
}

void SingleInstanceServer::slotNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bounds the whole exchange: a peer that never sends, never reads or
        // never closes is dropped.
        auto* limit = new QTimer(socket);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, socket, [socket]() {
            socket->abort();
            socket->deleteLater();
        });
        limit->start(m_peerWaitMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { readRequest(socket); });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void SingleInstanceServer::readRequest(QLocalSocket* socket)
{
    const QByteArray expected(SingleInstance::WakeUp);
    QByteArray request = socket->property(BufferProperty).toByteArray();
    request += socket->readAll();
    if (request.size() < expected.size() && expected.startsWith(request)) {
        socket->setProperty(BufferProperty, request);
        return;
    }
    // Decided: the request is whole, or it cannot become the wake-up.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->setProperty(BufferProperty, QVariant());
    if (request != expected) {
        qDebug() << "SingleInstanceServer: ignoring" << request.left(32);
        socket->disconnectFromServer();
        return;
    }
    emit signalShowWindow();
    socket->write(SingleInstance::Answer);
    // Closes once the answer is written; the limit timer still bounds it.
    socket->disconnectFromServer();
}
