/*
 * Forwards each call to the TcpLink it shares ownership of, so the link lives at least as long as
 * this wrapper.
 */
#include "mtcpsocket.h"

#include "tcplink.h"

MTcpSocket::MTcpSocket(std::shared_ptr<TcpLink> link, QObject* parent)
    : QObject(parent)
    , m_link(std::move(link))
{
}

MTcpSocket::~MTcpSocket() = default;

boost::asio::ip::tcp::socket& MTcpSocket::socket()
{
    return m_link->socket();
}

void MTcpSocket::setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem)
{
    m_link->setKeys(privateKeyPem, publicKeyPem);
}

void MTcpSocket::startRead()
{
    m_link->startAccepted();
}
