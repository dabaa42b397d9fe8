/*
 * Stamps a TCP peer link's last-active time when created and again when accepted, and marks its
 * book closed once the connection ends.
 */
#include "vtcpconnection.h"

VTcpConnection::VTcpConnection(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent)
    : PeerLinkAdapter<TcpConnection>(io, strand, parent)
{
    setLastActiveSocketTime(QDateTime::currentDateTime());
    connect(this, &MondrelConnection::signalConnectionEnded, this, &VTcpConnection::slotConnectionEnded);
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
