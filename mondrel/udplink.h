#ifndef UDPLINK_H
#define UDPLINK_H

#include "mondreltimeouts.h"
#include "udpwindow.h"
#include "udpwire.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ConnectionAnchor;

// One end of a UDP link.
//
// Meeting: both ends talk only to the server's meeting point (udpwire.h). The
// opener repeats MeetOpen(session, own, peer) until MeetPaired, signed with
// its own key when it was given one, so that a meeting point that checks
// names can refuse an opener posing as someone else; the meeting
// point has the server tell the peer, whose client repeats MeetJoin(session,
// own, sender). Once both are in, each end gets MeetPaired with a random token
// and the meeting point relays every datagram carrying that token to the other
// end. A link accepts datagrams only from the meeting point's address and only
// with its token.
//
// Key check: the opener repeats KeyChallenge(nonce) until KeyProof(nonce,
// signature) comes back, and verifies it with the key it was given (the
// signature covers UdpWire::keyCheckMessage, never the bare nonce); the
// acceptor signs on its caller's thread and repeats the proof until
// KeyAccepted or the first data fragment. Either side gives up after
// MondrelTimeouts::linkSetup; a refused key sends Close.
//
// Records: once established, a serialized record (at most
// UdpWire::MaxRecordSize bytes) goes through the link's UdpWindow
// (udpwindow.h), which cuts, acknowledges, resends and reassembles, with
// udpResend as its resend ceiling. This class does the meeting, the key
// check, the socket and the timer. Keep-alives every heartBeatInterval; a
// link that hears nothing for heartBeatSilence ends.
//
// Threads: every socket and protocol member is touched on the strand only;
// the caller's blocking set-up and the members shared with it are guarded by
// m_mutex. The connection object is reached only through its anchor.
class UdpLink : public std::enable_shared_from_this<UdpLink>
{
public:
    UdpLink(boost::asio::io_context& io, const boost::asio::io_context::strand& strand,
            std::shared_ptr<ConnectionAnchor> anchor);
    ~UdpLink();

    UdpLink(const UdpLink&) = delete;
    UdpLink& operator=(const UdpLink&) = delete;

    // Blocking set-up on the caller's thread; a link is set up at most once.
    bool open(const QString& session, const QString& serverAddress, quint16 port, const QString& own,
              const QString& peer, const QByteArray& peerKey);
    void setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem);
    bool join(const QString& sender, const QString& serverAddress, quint16 port, const QString& own,
              const QString& session);

    bool isConnected() const { return m_connected.load(); }
    // Any thread; false when the link is down or the record is too big.
    bool send(const QByteArray& record);
    // Any thread, idempotent: tells the other end (best effort) and ends.
    void close();
    void setDropEveryNth(int n) { m_dropEvery.store(n); }

    bool runningInIoThread() const;
    void post(std::function<void()> job);

private:
    enum class Role { Opener, Acceptor };
    enum class Phase { Idle, Meeting, KeyCheck, Established, Ended };
    using Clock = std::chrono::steady_clock;

    // Caller side.
    bool prepare(Role role, const QString& session, const QString& serverAddress, quint16 port,
                 const QString& own, const QString& other);
    bool abandon(std::unique_lock<std::mutex>& lock, const char* why);
    void reportEnd();

    // Strand side.
    void start();
    void receive();
    void received(const boost::system::error_code& ec, std::size_t size);
    void handleDatagram(const QByteArray& datagram);
    void handleMeeting(const UdpWire::Message& m);
    void handleLink(const UdpWire::Message& m);
    void dropped(const QString& why) const;
    bool becomeEstablished();
    void establish();
    void sendProof(const QByteArray& nonce, const QByteArray& signature);
    void enqueue(const QByteArray& record);
    bool deliver(const QByteArray& bytes);
    void recordCut(qint64 bytes);
    void sendMeet();
    void sendChallenge();
    void sendLink(UdpWire::Type type);
    void sendRaw(const QByteArray& datagram);
    void armTimer();
    void tick();
    void endLink(bool tellPeer);

    boost::asio::io_context& m_io;
    boost::asio::io_context::strand m_strand;
    boost::asio::ip::udp::socket m_socket;
    boost::asio::steady_timer m_timer;

    // Fixed before the strand first runs.
    Role m_role = Role::Opener;
    MondrelTimeouts m_timeouts;
    boost::asio::ip::udp::endpoint m_server;
    QString m_session;
    QString m_own;
    QString m_other;
    QByteArray m_nonce;
    QByteArray m_meetProof;
    QByteArray m_privateKey;
    QByteArray m_publicKey;
    const std::shared_ptr<ConnectionAnchor> m_anchor;

    // Strand only.
    Phase m_phase = Phase::Idle;
    bool m_paired = false;
    quint64 m_token = 0;
    std::vector<char> m_buffer;
    boost::asio::ip::udp::endpoint m_from;
    Clock::time_point m_lastHeard;
    Clock::time_point m_lastSent;
    Clock::time_point m_lastControl;
    Clock::time_point m_lastMarked;
    bool m_challengeSeen = false;
    bool m_proofSeen = false;
    QByteArray m_proofNonce;
    QByteArray m_proofDatagram;
    quint64 m_sentDatagrams = 0;
    UdpWindow m_window;

    // Shared with the callers.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_started = false;
    bool m_ended = false;
    bool m_established = false;
    QByteArray m_challenge;
    bool m_signed = false;
    QByteArray m_proof;
    qint64 m_queuedBytes = 0;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_endReported{false};
    std::atomic<int> m_dropEvery{0};
};

#endif
