#include "udpconnection.h"

#include "udplink.h"

#include <atomic>

namespace {

std::atomic<quint16> g_meetingPort{2004};

} // namespace

// The protocol is described in udplink.h: the link meets its peer through the
// server's meeting point, checks the peer's key over the relay and then moves
// records as acknowledged fragments. This class ties it to the inbox.

UdpConnection::UdpConnection(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent)
    : MondrelConnection(parent)
    // The link copies the strand: the tower that owns the original may die first.
    , m_link(std::make_shared<UdpLink>(io, strand, anchor()))
{
}

UdpConnection::~UdpConnection()
{
    // No io callback may reach this object from here on; the other end is
    // still told, and the link lives on in its handlers until it has closed.
    detachAnchor();
    m_link->close();
}

bool UdpConnection::connectToHost(const QString& session, const QString& serverAddress, const QString& own,
                                  const QString& peer, const QByteArray& peerKey, bool)
{
    return m_link->open(session, serverAddress, meetingPort(), own, peer, peerKey);
}

void UdpConnection::setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem)
{
    m_link->setKeys(privateKeyPem, publicKeyPem);
}

bool UdpConnection::connectToHost(const QString& sender, const QString& serverAddress, const QString& own,
                                  const QString& sessionId)
{
    return m_link->join(sender, serverAddress, meetingPort(), own, sessionId);
}

bool UdpConnection::isConnected() const
{
    return m_link->isConnected();
}

void UdpConnection::disconnectFromHost()
{
    m_link->close();
}

void UdpConnection::setDropEveryNthDatagram(int n)
{
    m_link->setDropEveryNth(n);
}

void UdpConnection::setMeetingPort(quint16 port)
{
    g_meetingPort.store(port);
}

quint16 UdpConnection::meetingPort()
{
    return g_meetingPort.load();
}

bool UdpConnection::writeRecord(const MtkConfig& record)
{
    // Serialized here, on the caller's thread, to keep the io thread free.
    if (!m_link->send(record.SerializeConfigBinary()))
        return false;
    markActive();
    return true;
}

bool UdpConnection::onIoThread() const
{
    return m_link->runningInIoThread();
}

void UdpConnection::postToIo(std::function<void()> job)
{
    m_link->post(std::move(job));
}
