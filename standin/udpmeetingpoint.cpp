/*
 * Implements the UDP meeting point: MeetingRelay owns an io_context and socket that run on a
 * thread of their own, and UdpMeetingPoint only creates, starts and stops it. Each datagram is
 * either a link datagram, recognised by its type byte and relayed to the other end of its pair, or
 * a MeetOpen or MeetJoin request. An open registers a session under its id and asks the owner to
 * notify the peer; a join from the named peer pairs the two endpoints and gives both a random
 * token that every relayed datagram must carry. Two maps are kept together: sessions by id and the
 * endpoints that hold them. A one-second sweep forgets unjoined, silent and closed sessions.
 */
#include "udpmeetingpoint.h"

#include "mondreltimeouts.h"
#include "udpwire.h"
#include "vcryptography.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <QDebug>
#include <QRandomGenerator>
#include <QStringList>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

using boost::asio::ip::udp;
using Clock = std::chrono::steady_clock;

// A server that relays for everybody still keeps a bounded table.
constexpr std::size_t MaxSessions = 4096;
// With this period a closing pair is forgotten between 1000 and 2000 ms after its first Close,
// depending on where the sweep falls.
constexpr int SweepIntervalMs = 1000;
// Datagrams of a pair still in flight when one end says goodbye get through.
constexpr int CloseLingerMs = 1000;
// 4 MiB, asked of the system when binding; a refusal is ignored.
constexpr int ReceiveBufferSize = 4 * 1024 * 1024;

// Endpoint as "address:port" for the log lines.
QString describe(const udp::endpoint& endpoint)
{
    return QString::fromStdString(endpoint.address().to_string()) + QLatin1Char(':') + QString::number(endpoint.port());
}

} // namespace

// The meeting point's state; everything below runs on its own thread.
class MeetingRelay
{
public:
    MeetingRelay(const UdpMeetingPoint::NotifyPeer& notifyPeer, const UdpMeetingPoint::UserKey& userKey);
    ~MeetingRelay();

    bool bind(const QString& address, quint16 port, QString* error);
    void run();
    void shutdown();
    quint16 port() const { return m_port; }

private:
    // One meeting: own is the opener's name and peer the user who was told. The acceptor endpoint
    // is valid only once paired is set. The token stays 0 until pairing. closedAt is set once, at
    // the first Close relayed.
    struct Session
    {
        QString own;
        QString peer;
        udp::endpoint opener;
        udp::endpoint acceptor;
        bool paired = false;
        quint64 token = 0;
        Clock::time_point created;
        Clock::time_point lastHeard;
        bool closing = false;
        Clock::time_point closedAt;
    };

    void receive();
    void handle(const QByteArray& datagram, const udp::endpoint& from);
    void open(const UdpWire::Message& m, const udp::endpoint& from);
    void join(const UdpWire::Message& m, const udp::endpoint& from);
    void relay(const QByteArray& datagram, const udp::endpoint& from);
    void refuse(const QString& session, const udp::endpoint& to, const char* why);
    void answer(UdpWire::Type type, const Session& s, const QString& session, const udp::endpoint& to);
    void send(const QByteArray& datagram, const udp::endpoint& to);
    void forget(const QString& session);
    void releaseEndpoint(const udp::endpoint& from, const QString& session);
    void armSweep();
    void sweep();

    UdpMeetingPoint::NotifyPeer m_notifyPeer;
    UdpMeetingPoint::UserKey m_userKey;
    // Declared first so that it outlives the socket and timer below.
    boost::asio::io_context m_io;
    // Keeps m_io.run() from returning while no operation is pending; shutdown() resets it.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    udp::socket m_socket;
    boost::asio::steady_timer m_sweepTimer;
    std::thread m_thread;
    quint16 m_port = 0;

    std::vector<char> m_buffer;
    // Filled by async_receive_from; only one receive is ever outstanding, so a single endpoint can
    // be shared.
    udp::endpoint m_from;
    // Every entry in m_byEndpoint names a session in m_sessions: open and join add entries only
    // for stored sessions, and forget() removes a session together with its endpoints.
    std::map<QString, Session> m_sessions;
    std::map<udp::endpoint, QString> m_byEndpoint;
};

// Only sets up the objects; nothing is received until bind() and run().
MeetingRelay::MeetingRelay(const UdpMeetingPoint::NotifyPeer& notifyPeer, const UdpMeetingPoint::UserKey& userKey)
    : m_notifyPeer(notifyPeer)
    , m_userKey(userKey)
    , m_work(m_io.get_executor())
    , m_socket(m_io)
    , m_sweepTimer(m_io)
    , m_buffer(UdpWire::MaxDatagramSize)
{
}

MeetingRelay::~MeetingRelay()
{
    shutdown();
}

// A failure while parsing, opening or binding closes the socket and returns false. Errors from the
// options set afterwards are ignored because ec is not checked again.
bool MeetingRelay::bind(const QString& address, quint16 port, QString* error)
{
    boost::system::error_code ec;
    const auto ip = boost::asio::ip::make_address(address.toStdString(), ec);
    if (!ec) {
        const udp::endpoint local(ip, port);
        m_socket.open(local.protocol(), ec);
        if (!ec)
            m_socket.bind(local, ec);
    }
    if (ec) {
        if (error)
            *error = QStringLiteral("cannot bind %1:%2: %3").arg(address).arg(port).arg(QString::fromStdString(ec.message()));
        boost::system::error_code ignored;
        m_socket.close(ignored);
        return false;
    }
    // Non-blocking, so the synchronous send_to in send() fails with would_block instead of waiting
    // when the send buffer is full.
    m_socket.non_blocking(true, ec);
    // Bursts of two links meet here; the default buffer would drop many.
    m_socket.set_option(udp::socket::receive_buffer_size(ReceiveBufferSize), ec);
    // Read back from the socket, so binding port 0 reports the port the system chose.
    m_port = m_socket.local_endpoint(ec).port();
    return true;
}

// The first receive and the first sweep are posted before the thread starts, so both run on the
// relay's thread.
void MeetingRelay::run()
{
    boost::asio::post(m_io, [this] {
        receive();
        armSweep();
    });
    m_thread = std::thread([this] { m_io.run(); });
}

// Safe to call twice: after the join the thread is no longer joinable and a second call returns at
// once. The posted close may not run once stop() is called, so the socket is closed again after
// the join, from this thread.
void MeetingRelay::shutdown()
{
    if (!m_thread.joinable())
        return;
    boost::asio::post(m_io, [this] {
        boost::system::error_code ignored;
        m_sweepTimer.cancel(ignored);
        m_socket.close(ignored);
    });
    m_work.reset();
    m_io.stop();
    m_thread.join();
    boost::system::error_code ignored;
    m_socket.close(ignored);
    m_port = 0;
}

// Re-arms itself after every datagram and after any error except an abort or a closed socket,
// which end the loop.
void MeetingRelay::receive()
{
    m_socket.async_receive_from(boost::asio::buffer(m_buffer), m_from,
                                [this](const boost::system::error_code& ec, std::size_t size) {
                                    if (ec == boost::asio::error::operation_aborted || !m_socket.is_open())
                                        return;
                                    if (ec)
                                        qDebug() << "UdpMeetingPoint: receive failed:" << ec.message().c_str();
                                    else
                                        handle(QByteArray(m_buffer.data(), static_cast<int>(size)), m_from);
                                    receive();
                                });
}

void MeetingRelay::handle(const QByteArray& datagram, const udp::endpoint& from)
{
    // A datagram longer than the header whose byte at offset 5 is a link type skips decoding and
    // goes straight to relay(); shorter datagrams are decoded as meeting requests.
    if (datagram.size() > UdpWire::HeaderSize && UdpWire::isLinkType(static_cast<quint8>(datagram.at(5)))) {
        relay(datagram, from);
        return;
    }
    UdpWire::Message m;
    QString error;
    if (!UdpWire::decode(datagram, &m, &error)) {
        qDebug().noquote() << "UdpMeetingPoint: dropped a datagram from" << describe(from) << "-" << error;
        return;
    }
    if (m.type == UdpWire::MeetOpen)
        open(m, from);
    else if (m.type == UdpWire::MeetJoin)
        join(m, from);
    else
        qDebug().noquote() << "UdpMeetingPoint: dropped an answer-type datagram from" << describe(from);
}

// The endpoint is released from any other session before the lookup, so a reused port starts
// clean.
void MeetingRelay::open(const UdpWire::Message& m, const udp::endpoint& from)
{
    releaseEndpoint(from, m.session);
    auto it = m_sessions.find(m.session);
    if (it != m_sessions.end()) {
        // A repeat: the opener has not seen our answer yet.
        if (it->second.opener != from)
            refuse(m.session, from, "the session belongs to another opener");
        else
            answer(it->second.paired ? UdpWire::MeetPaired : UdpWire::MeetWaiting, it->second, m.session, from);
        return;
    }
    // Checked after the repeat case, so a repeat is answered even if its names are empty.
    if (m.own.isEmpty() || m.other.isEmpty()) {
        refuse(m.session, from, "no user names");
        return;
    }
    if (m_sessions.size() >= MaxSessions) {
        refuse(m.session, from, "too many sessions");
        return;
    }
    // Signatures are checked only when a user-key callback was given; an unknown user's key comes
    // back empty.
    if (m_userKey
        && !VCryptography::VerifyMessageRSASHA(m_userKey(m.own), UdpWire::meetMessage(m.session, m.own, m.other),
                                               m.signature)) {
        refuse(m.session, from, "the opener did not prove its name");
        return;
    }
    // The session and its endpoint are stored before notifying the peer, so forget() can undo both
    // if the notification fails.
    Session s;
    s.own = m.own;
    s.peer = m.other;
    s.opener = from;
    s.created = s.lastHeard = Clock::now();
    it = m_sessions.emplace(m.session, s).first;
    m_byEndpoint[from] = m.session;
    // notifyPeer runs on this thread, and no datagram is handled until it returns.
    if (!m_notifyPeer || !m_notifyPeer(m.other, m.own, m.session)) {
        forget(m.session);
        refuse(m.session, from, "the peer cannot be told");
        return;
    }
    // A waiting answer carries token 0, since the session is not paired yet.
    answer(UdpWire::MeetWaiting, it->second, m.session, from);
}

void MeetingRelay::join(const UdpWire::Message& m, const udp::endpoint& from)
{
    const auto it = m_sessions.find(m.session);
    if (it == m_sessions.end()) {
        refuse(m.session, from, "unknown session");
        return;
    }
    Session& s = it->second;
    // Checked before releaseEndpoint, so a repeated join from the acceptor gets the same paired
    // answer and token, while any other endpoint is refused.
    if (s.paired) {
        if (s.acceptor == from)
            answer(UdpWire::MeetPaired, s, m.session, from);
        else
            refuse(m.session, from, "the session is taken");
        return;
    }
    releaseEndpoint(from, m.session);
    // Only the user who was told may join, and only for the opener who asked.
    if (m.own.compare(s.peer, Qt::CaseInsensitive) != 0 || m.other.compare(s.own, Qt::CaseInsensitive) != 0) {
        refuse(m.session, from, "the names do not match the session");
        return;
    }
    s.acceptor = from;
    s.paired = true;
    s.token = QRandomGenerator::system()->generate64();
    s.lastHeard = Clock::now();
    m_byEndpoint[from] = m.session;
    // Both ends are told, each with the same token, which relay() then demands on every link
    // datagram.
    answer(UdpWire::MeetPaired, s, m.session, s.opener);
    answer(UdpWire::MeetPaired, s, m.session, s.acceptor);
}

// Datagrams that fail peekLink or come from an endpoint holding no session are dropped.
void MeetingRelay::relay(const QByteArray& datagram, const udp::endpoint& from)
{
    quint8 type = 0;
    quint64 token = 0;
    const auto byEndpoint = m_byEndpoint.find(from);
    if (!UdpWire::peekLink(datagram, &type, &token) || byEndpoint == m_byEndpoint.end()) {
        qDebug().noquote() << "UdpMeetingPoint: dropped a link datagram from" << describe(from) << "outside any pair";
        return;
    }
    // at() depends on the rule that every endpoint entry names a stored session.
    Session& s = m_sessions.at(byEndpoint->second);
    // Link data from an opener whose session is still unpaired is dropped too, since its acceptor
    // endpoint is not set yet.
    if (!s.paired || token != s.token) {
        qDebug().noquote() << "UdpMeetingPoint: dropped a link datagram with a wrong token from" << describe(from);
        return;
    }
    // The datagram is forwarded unchanged; lastHeard is updated only for forwarded datagrams, so a
    // pair with wrong tokens still falls silent.
    send(datagram, from == s.opener ? s.acceptor : s.opener);
    s.lastHeard = Clock::now();
    // Only the first Close sets closedAt, so later traffic does not extend the linger.
    if (type == UdpWire::Close && !s.closing) {
        s.closing = true;
        s.closedAt = s.lastHeard;
    }
}

// A refusal carries only its type and the session id, with no token.
void MeetingRelay::refuse(const QString& session, const udp::endpoint& to, const char* why)
{
    qDebug().noquote() << "UdpMeetingPoint: refused session" << session << "to" << describe(to) << "-" << why;
    UdpWire::Message m;
    m.type = UdpWire::MeetRefused;
    m.session = session;
    send(UdpWire::encode(m), to);
}

// The token comes from the session and is 0 while it is unpaired.
void MeetingRelay::answer(UdpWire::Type type, const Session& s, const QString& session, const udp::endpoint& to)
{
    UdpWire::Message m;
    m.type = type;
    m.session = session;
    m.token = s.token;
    send(UdpWire::encode(m), to);
}

void MeetingRelay::send(const QByteArray& datagram, const udp::endpoint& to)
{
    boost::system::error_code ec;
    m_socket.send_to(boost::asio::buffer(datagram.constData(), static_cast<std::size_t>(datagram.size())), to, 0, ec);
    // A full send buffer loses the datagram like the network would; the ends resend.
    if (ec && ec != boost::asio::error::would_block)
        qDebug().noquote() << "UdpMeetingPoint: sending to" << describe(to) << "failed:" << ec.message().c_str();
}

// A socket serves one session at a time: a request for another session from
// an endpoint we still hold means the old socket is gone and the system gave
// its port to a new one (its closing datagram may have been lost).
void MeetingRelay::releaseEndpoint(const udp::endpoint& from, const QString& session)
{
    // Example: endpoint E holds session A, and an open or join for session B arrives from E; A is
    // forgotten, which frees both of A's endpoints, and then B is handled.
    const auto busy = m_byEndpoint.find(from);
    if (busy == m_byEndpoint.end() || busy->second == session)
        return;
    qDebug().noquote() << "UdpMeetingPoint:" << describe(from) << "moved on from session" << busy->second;
    forget(busy->second);
}

// An unknown id does nothing. The acceptor entry is erased only when paired, since it is unset
// before that.
void MeetingRelay::forget(const QString& session)
{
    const auto it = m_sessions.find(session);
    if (it == m_sessions.end())
        return;
    m_byEndpoint.erase(it->second.opener);
    if (it->second.paired)
        m_byEndpoint.erase(it->second.acceptor);
    m_sessions.erase(it);
}

// Re-armed after each sweep; a cancel or a closed socket ends the cycle.
void MeetingRelay::armSweep()
{
    m_sweepTimer.expires_after(std::chrono::milliseconds(SweepIntervalMs));
    m_sweepTimer.async_wait([this](const boost::system::error_code& ec) {
        if (ec || !m_socket.is_open())
            return;
        sweep();
        armSweep();
    });
}

// Ids are collected first and forgotten afterwards, because forget() erases from m_sessions during
// the loop.
void MeetingRelay::sweep()
{
    const MondrelTimeouts timeouts = MondrelTimeouts::get();
    const auto now = Clock::now();
    // Strictly greater: an age equal to the limit is kept until the next sweep.
    auto older = [now](Clock::time_point since, int ms) { return now - since > std::chrono::milliseconds(ms); };
    QStringList stale;
    for (const auto& entry : m_sessions) {
        const Session& s = entry.second;
        // The opener gives up after linkSetup; twice that covers a late join's repeats.
        if ((!s.paired && older(s.created, 2 * timeouts.linkSetup))
            || (s.paired && older(s.lastHeard, timeouts.heartBeatSilence))
            || (s.closing && older(s.closedAt, CloseLingerMs)))
            stale.append(entry.first);
    }
    for (const QString& session : stale)
        forget(session);
}

// Only stores the callbacks; nothing is bound until start().
UdpMeetingPoint::UdpMeetingPoint(NotifyPeer notifyPeer, UserKey userKey)
    : m_notifyPeer(std::move(notifyPeer))
    , m_userKey(std::move(userKey))
{
}

UdpMeetingPoint::~UdpMeetingPoint()
{
    stop();
}

// The relay is kept only when binding succeeds, so after a failed bind the object stays stopped
// and start() can be called again.
bool UdpMeetingPoint::start(const QString& address, quint16 port, QString* error)
{
    if (m_relay) {
        if (error)
            *error = QStringLiteral("the meeting point already runs");
        return false;
    }
    auto relay = std::make_unique<MeetingRelay>(m_notifyPeer, m_userKey);
    if (!relay->bind(address, port, error))
        return false;
    relay->run();
    m_relay = std::move(relay);
    return true;
}

// Does nothing when not running. The reset runs the relay's destructor, whose second shutdown()
// returns at once.
void UdpMeetingPoint::stop()
{
    if (m_relay) {
        m_relay->shutdown();
        m_relay.reset();
    }
}

quint16 UdpMeetingPoint::port() const
{
    // 0 when not running, otherwise the port read back at bind time.
    return m_relay ? m_relay->port() : 0;
}
