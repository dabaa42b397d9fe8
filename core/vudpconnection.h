#ifndef VUDPCONNECTION_H
#define VUDPCONNECTION_H

#include "peerlinkadapter.h"
#include "udpconnection.h"

// A peer link over UDP, met through the server's meeting point.
class VUdpConnection : public PeerLinkAdapter<UdpConnection>
{
    Q_OBJECT
    Q_INTERFACES(IVConnection)

public:
    VUdpConnection(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent = nullptr);

public slots:
    void slotConnectionEnded();
};

#endif
