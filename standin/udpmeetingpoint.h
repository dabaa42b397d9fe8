#ifndef UDPMEETINGPOINT_H
#define UDPMEETINGPOINT_H

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class MeetingRelay;

// The server's UDP meeting point. The opening client registers a session for
// (own, peer); the peer is told through notifyPeer and joins it; from then on
// every link datagram of one end is relayed, unchanged, to the other. Relaying
// works behind any address translation, and on loopback it is the simplest.
//
// Runs its own thread and io service, so it needs nothing of its owner's
// event loop. Sessions that are never joined, pairs that fall silent and
// pairs that said goodbye are forgotten.
class UdpMeetingPoint
{
public:
    // Called on the meeting point's own thread, once per session: push
    // "Local::InitUdpConnection" {"sender", "sessionid"} to peer. False when
    // the peer cannot be told (unknown or off-line): the opener is refused
    // at once. Must not block for long; the relay waits for it.
    using NotifyPeer = std::function<bool(const QString& peer, const QString& sender, const QString& sessionId)>;
    // The user's public key, empty for an unknown user; called on the meeting
    // point's own thread. With it, an opener must sign its request with its
    // own key: the peer's client takes "sender" for the truth.
    using UserKey = std::function<QByteArray(const QString& user)>;

    explicit UdpMeetingPoint(NotifyPeer notifyPeer, UserKey userKey = UserKey());
    ~UdpMeetingPoint();

    UdpMeetingPoint(const UdpMeetingPoint&) = delete;
    UdpMeetingPoint& operator=(const UdpMeetingPoint&) = delete;

    // Binds address:port (0 = any free port) and starts relaying. False with
    // the reason in *error if the address cannot be bound or it already runs.
    bool start(const QString& address, quint16 port = 2004, QString* error = nullptr);
    // Stops and waits for the thread; also done by the destructor.
    void stop();
    // The bound port, 0 when not running.
    quint16 port() const;

private:
    NotifyPeer m_notifyPeer;
    UserKey m_userKey;
    std::unique_ptr<MeetingRelay> m_relay;
};

#endif
