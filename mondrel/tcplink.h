#ifndef TCPLINK_H
#define TCPLINK_H

#include "linklimits.h"
#include "mtkconfig.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class ConnectionAnchor;

// The io side of a TcpConnection. Every socket operation runs on the strand;
// handlers hold the link by shared_ptr, so it outlives its TcpConnection
// until the last one has run, and they reach the connection only through
// its anchor.
//
// Wire form: a frame is a 4-byte big-endian length, then a type byte and
// the payload; the length counts type and payload and is at most
// LinkLimits::MaxFrame, or LinkLimits::MaxFrameUnverified until the other end
// has proved who it is: the opener's key check passed, or the owner saw the
// opener log in or sign a challenge (setPeerVerified). The read buffer grows
// with the bytes that came, never with a length announced.
// The opener sends a fresh nonce; the accepting side answers with its
// signature over the nonce (in a context of its own, so a key check can
// never be replayed as any other signature of the same key); only then does
// the opener take the link as connected. Heart-beats are frames of their
// own, answered by the other side and never delivered as records.
class TcpLink : public std::enable_shared_from_this<TcpLink>
{
public:
    enum FrameType : quint8 {
        RecordFrame = 1,
        HeartBeatFrame = 2,
        HeartBeatReplyFrame = 3,
        KeyNonceFrame = 4,
        KeyProofFrame = 5,
    };

    TcpLink(boost::asio::io_context& io, const boost::asio::io_context::strand& strand,
            std::shared_ptr<ConnectionAnchor> anchor);
    ~TcpLink();

    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    boost::asio::ip::tcp::socket& socket() { return m_socket; }
    bool runningInIoThread() const;
    void post(std::function<void()> job);

    // Opening side, blocking the caller up to ms: connect and key check.
    bool open(const QString& address, const QString& port, const QByteArray& key, int ms);
    // Accepting side.
    void setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem);
    void startAccepted();

    void startHeartBeat();
    bool isOpen() const { return m_state.load() == Open; }

    // Any thread: frames up to the full limit are taken from now on.
    void setPeerVerified() { m_frameLimit.store(LinkLimits::MaxFrame); }
    bool isPeerVerified() const { return m_frameLimit.load() == LinkLimits::MaxFrame; }

    // Any thread. False when the link is not open or its queue is full;
    // *endedNow tells that this call closed an open link.
    bool sendRecord(const QByteArray& serializedRecord, bool* endedNow);
    // Any thread, idempotent. A local close first sends what is queued and
    // lets the other end read it (bounded); a failure closes at once. why,
    // when set, is logged. True when this call ended an open link: the
    // caller reports the end (the io side through the anchor, the owner
    // directly, holding no lock).
    bool close(const QString& why, bool flush);

    // The message the accepting side signs for a nonce.
    static QByteArray keyCheckMessage(const QByteArray& nonce);

private:
    enum State { Fresh, Opening, Open, Closed };
    enum OpenResult { OpenPending, OpenOk, OpenFailed };
    enum Role { NoRole, Opener, Acceptor };

    struct OutFrame
    {
        char header[5];
        QByteArray payload;
    };

    using Clock = std::chrono::steady_clock;

    static OutFrame makeFrame(quint8 type, const QByteArray& payload);
    bool enqueue(OutFrame frame);
    void startWrite();
    void onWritten(const boost::system::error_code& ec);

    void startConnect(const std::string& address, const std::string& port);
    void onConnected(const boost::system::error_code& ec, const boost::asio::ip::tcp::endpoint& peer);

    // Strand only: closes with a debug message naming the other end.
    void fail(const QString& why);
    void beginReading();
    void readMore();
    void onRead(const boost::system::error_code& ec, std::size_t bytes);
    bool parseFrames();
    bool handleFrame(quint8 type, const QByteArray& payload);
    bool answerNonce(const QByteArray& nonce);
    bool checkProof(const QByteArray& proof);
    void deliver(const QByteArray& payload);

    void beginHeartBeat();
    void armHeartBeat();
    void onHeartBeat(const boost::system::error_code& ec);

    void shutDown(bool flush);
    void finishDrain();
    void closeSocket();

    boost::asio::io_context& m_io;
    boost::asio::io_context::strand m_strand;
    std::shared_ptr<ConnectionAnchor> m_anchor;
    boost::asio::ip::tcp::socket m_socket;
    boost::asio::ip::tcp::resolver m_resolver;
    boost::asio::steady_timer m_heartBeatTimer;
    boost::asio::steady_timer m_drainTimer;

    std::atomic<int> m_state{Fresh};
    std::atomic<int> m_role{NoRole};
    std::atomic<int> m_frameLimit{LinkLimits::MaxFrameUnverified};

    // Opening: the caller waits here for the io side's verdict.
    QMutex m_openMutex;
    QWaitCondition m_openDone;
    OpenResult m_openResult = OpenPending;
    QByteArray m_nonce;
    QByteArray m_peerKey;

    // Accepting: the keys that answer the opener's check.
    QMutex m_keysMutex;
    QByteArray m_privateKey;
    QByteArray m_publicKey;

    // Outgoing frames, filled from any thread, written on the strand.
    QMutex m_outMutex;
    std::deque<OutFrame> m_out;
    qint64 m_outBytes = 0;
    bool m_writing = false;

    // Strand only.
    std::vector<OutFrame> m_batch;
    qint64 m_batchBytes = 0;
    QString m_peer;
    bool m_reading = false;
    std::vector<char> m_rx;
    std::size_t m_rxBegin = 0;
    std::size_t m_rxEnd = 0;
    bool m_keyCheckAnswered = false;
    bool m_heartBeating = false;
    bool m_draining = false;
    bool m_socketClosed = false;
    QList<MtkConfig> m_early; // records that came before the key check passed
    qint64 m_earlyBytes = 0;
    Clock::time_point m_lastReceived;
};

#endif
