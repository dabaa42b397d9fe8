#include "vtcpconnection.h"

VTcpConnection::VTcpConnection(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent)
    : TcpConnection(io, strand, parent)
{
    setLastActiveSocketTime(QDateTime::currentDateTime());
    connect(this, &MondrelConnection::signalConnectionEnded, this, &VTcpConnection::slotConnectionEnded);
}

VTcpConnection::~VTcpConnection() = default;

QString VTcpConnection::getUserName() const
{
    return m_book.userName();
}

void VTcpConnection::setUserName(QString name)
{
    m_book.setUserName(name);
}

int VTcpConnection::getConnectionType() const
{
    return m_book.connectionType();
}

void VTcpConnection::setConnectionType(int type)
{
    m_book.setConnectionType(type);
}

bool VTcpConnection::closeConnection()
{
    m_book.setClosed();
    disconnectFromHost();
    return true;
}

void VTcpConnection::pushCommand(MtkConfig record)
{
    m_book.noteSent(record);
    TcpConnection::pushCommand(record);
}

MtkConfig VTcpConnection::getCommand(QString id, int timeoutMs)
{
    return TcpConnection::getCommand(id, timeoutMs);
}

MtkConfig VTcpConnection::sendCommand(MtkConfig record, int timeoutMs)
{
    m_book.noteSent(record);
    return TcpConnection::sendCommand(record, timeoutMs);
}

int VTcpConnection::getIdleTime() const
{
    return m_book.idleSeconds();
}

int VTcpConnection::getSocketIdleTime() const
{
    return static_cast<int>(getLastActiveSocketTime().secsTo(QDateTime::currentDateTime()));
}

bool VTcpConnection::isConnected() const
{
    return !m_book.isClosed() && TcpConnection::isConnected();
}

bool VTcpConnection::isClosed() const
{
    return m_book.isClosed();
}

void VTcpConnection::setClosed()
{
    m_book.setClosed();
}

void VTcpConnection::setAuthString(QByteArray challenge)
{
    m_book.setAuthString(challenge);
}

QByteArray VTcpConnection::getAuthString() const
{
    return m_book.authString();
}

bool VTcpConnection::isAuthenticated() const
{
    return m_book.isAuthenticated();
}

void VTcpConnection::setAuthenticated(bool authenticated)
{
    m_book.setAuthenticated(authenticated);
}

void VTcpConnection::generateConnectionId()
{
    m_book.generateConnectionId();
}

QString VTcpConnection::getConnectionId() const
{
    return m_book.connectionId();
}

void VTcpConnection::markAccepted()
{
    m_book.touch();
    setLastActiveSocketTime(QDateTime::currentDateTime());
}

void VTcpConnection::slotConnectionEnded()
{
    m_book.setClosed();
}
