#ifndef VTCPCONNECTION_H
#define VTCPCONNECTION_H

#include "peerlinkadapter.h"
#include "tcpconnection.h"

// A peer link over TCP: direct, accepted by the listener, or tunnelled
// through the server.
class VTcpConnection : public PeerLinkAdapter<TcpConnection>
{
    Q_OBJECT
    Q_INTERFACES(IVConnection)

public:
    VTcpConnection(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent = nullptr);

    // The listener's accept: both idle measures start now.
    void markAccepted();

public slots:
    void slotConnectionEnded();
};

#endif
