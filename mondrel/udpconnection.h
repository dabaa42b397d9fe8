#ifndef UDPCONNECTION_H
#define UDPCONNECTION_H

#include "mondrelconnection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>

#include <QByteArray>
#include <QString>

#include <memory>

class UdpLink;

// A record link over UDP, met through the user's server. Records are split
// into numbered fragments, ordered, acknowledged and resent, so records far
// larger than a datagram cross it.
class MONDREL_EXPORT UdpConnection : public MondrelConnection
{
    Q_OBJECT

public:
    UdpConnection(boost::asio::io_context& io, boost::asio::io_context::strand& strand,
                  QObject* parent = nullptr);
    ~UdpConnection() override;

    // Opening side: asks serverAddress to meet peer under session and checks
    // that the other end holds peerKey's private key.
    bool connectToHost(const QString& session, const QString& serverAddress, const QString& own,
                       const QString& peer, const QByteArray& peerKey, bool flag);
    // This user's keys. The accepting side needs them to prove its key; an
    // opening side given them signs its meeting request, which a server that
    // checks who asks requires before it tells the peer.
    void setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem);
    // Accepting side: joins the session the server announced.
    bool connectToHost(const QString& sender, const QString& serverAddress, const QString& own,
                       const QString& sessionId);

    bool isConnected() const override;
    void disconnectFromHost() override;

    // Test hook: drop every n-th outgoing datagram (0 = none).
    void setDropEveryNthDatagram(int n);

    // The meeting point's UDP port on the server: 2004 unless a test moves it.
    static void setMeetingPort(quint16 port);
    static quint16 meetingPort();

protected:
    bool writeRecord(const MtkConfig& record) override;
    bool onIoThread() const override;
    void postToIo(std::function<void()> job) override;

private:
    std::shared_ptr<UdpLink> m_link;
};

#endif
