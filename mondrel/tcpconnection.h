#ifndef TCPCONNECTION_H
#define TCPCONNECTION_H

#include "mondrelconnection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>

#include <QByteArray>
#include <QString>

#include <memory>

class MTcpSocket;
class TcpLink;

// A framed record link over TCP on the shared io_service. The opening side
// checks that the other end holds the private key of the key it was given;
// an accepting side answers that check with the keys set on its socket.
class MONDREL_EXPORT TcpConnection : public MondrelConnection
{
    Q_OBJECT

public:
    TcpConnection(boost::asio::io_context& io, boost::asio::io_context::strand& strand,
                  QObject* parent = nullptr);
    ~TcpConnection() override;

    // True only when connected and the other end proved it holds key's
    // private key, within the connect time-out.
    bool connectToHost(const QString& address, const QString& port, const QByteArray& key);
    bool isConnected() const override;
    void disconnectFromHost() override;
    // Until then frames are limited to LinkLimits::MaxFrameUnverified; an
    // opening side is verified once the other end passed its key check.
    void setPeerVerified() override;
    bool isPeerVerified() const;

    // For accepting: the listener accepts into this socket, then sets its
    // keys, connects the slot, starts the heart-beat and starts reading.
    MTcpSocket* getSocket() const;
    // Sends heart-beat frames and closes the link when the other end stays
    // silent (MondrelTimeouts). The opening side starts it itself once the
    // key check has passed; either side answers the other's heart-beats.
    void startHeartBeatAsync();

protected:
    bool writeRecord(const MtkConfig& record) override;
    bool onIoThread() const override;
    void postToIo(std::function<void()> job) override;

private:
    friend class MTcpSocket;
    std::shared_ptr<TcpLink> m_link;
    MTcpSocket* m_socket;
};

#endif
