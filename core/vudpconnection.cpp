#include "vudpconnection.h"

VUdpConnection::VUdpConnection(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent)
    : UdpConnection(io, strand, parent)
{
    connect(this, &MondrelConnection::signalConnectionEnded, this, &VUdpConnection::slotConnectionEnded);
}

VUdpConnection::~VUdpConnection() = default;

QString VUdpConnection::getUserName() const
{
    return m_book.userName();
}

void VUdpConnection::setUserName(QString name)
{
    m_book.setUserName(name);
}

int VUdpConnection::getConnectionType() const
{
    return m_book.connectionType();
}

void VUdpConnection::setConnectionType(int type)
{
    m_book.setConnectionType(type);
}

bool VUdpConnection::closeConnection()
{
    m_book.setClosed();
    disconnectFromHost();
    return true;
}

void VUdpConnection::pushCommand(MtkConfig record)
{
    m_book.noteSent(record);
    UdpConnection::pushCommand(record);
}

MtkConfig VUdpConnection::getCommand(QString id, int timeoutMs)
{
    return UdpConnection::getCommand(id, timeoutMs);
}

MtkConfig VUdpConnection::sendCommand(MtkConfig record, int timeoutMs)
{
    m_book.noteSent(record);
    return UdpConnection::sendCommand(record, timeoutMs);
}

int VUdpConnection::getIdleTime() const
{
    return m_book.idleSeconds();
}

int VUdpConnection::getSocketIdleTime() const
{
    return static_cast<int>(getLastActiveSocketTime().secsTo(QDateTime::currentDateTime()));
}

bool VUdpConnection::isConnected() const
{
    return !m_book.isClosed() && UdpConnection::isConnected();
}

bool VUdpConnection::isClosed() const
{
    return m_book.isClosed();
}

void VUdpConnection::setClosed()
{
    m_book.setClosed();
}

void VUdpConnection::setAuthString(QByteArray challenge)
{
    m_book.setAuthString(challenge);
}

QByteArray VUdpConnection::getAuthString() const
{
    return m_book.authString();
}

bool VUdpConnection::isAuthenticated() const
{
    return m_book.isAuthenticated();
}

void VUdpConnection::setAuthenticated(bool authenticated)
{
    m_book.setAuthenticated(authenticated);
}

void VUdpConnection::generateConnectionId()
{
    m_book.generateConnectionId();
}

QString VUdpConnection::getConnectionId() const
{
    return m_book.connectionId();
}

void VUdpConnection::slotConnectionEnded()
{
    m_book.setClosed();
}
