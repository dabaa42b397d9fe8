/*
 * A UDP peer link that marks its m_book closed as soon as the connection reports its end.
 */
#include "vudpconnection.h"

VUdpConnection::VUdpConnection(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent)
    : PeerLinkAdapter<UdpConnection>(io, strand, parent)
{
    connect(this, &MondrelConnection::signalConnectionEnded, this, &VUdpConnection::slotConnectionEnded);
}

void VUdpConnection::slotConnectionEnded()
{
    m_book.setClosed();
}
