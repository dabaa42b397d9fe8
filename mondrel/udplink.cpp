/*
 * Runs one end of a UDP link. The caller's thread opens or joins a session and sends records,
 * while every socket operation, timer and phase change runs on the strand. Set-up goes from
 * Meeting (the server pairs the two names) through KeyCheck (the opener sends a nonce and the
 * acceptor returns a signature, signed or verified on the caller's thread) to Established, where
 * the window fragments, acknowledges and resends records. m_mutex and m_cv carry the shared flags,
 * challenge and proof between the waiting caller and the strand. endLink tears down on the strand,
 * and reportEnd tells the anchor at most once.
 */
#include "udplink.h"

#include "connectionanchor.h"
#include "mondrelwaits.h"
#include "vcryptography.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

#include <QDebug>

#include <algorithm>

namespace {

using boost::asio::ip::udp;

// The defaults would drop much of a window's burst before we read it.
constexpr int SocketBufferSize = 4 * 1024 * 1024;
// What a link accepts to send and has not yet cut into fragments.
constexpr qint64 MaxQueuedBytes = 2LL * UdpWire::MaxRecordSize;
// Datagrams read in one go before other strand work gets its turn.
constexpr int ReadBurst = 64;
// Close is not acknowledged: a few copies make losing all of them unlikely.
constexpr int CloseCopies = 3;
// The owner's last-activity time is updated at most this often.
constexpr std::chrono::milliseconds MarkActiveInterval(100);
// How often the timer looks at fragments in flight, at the finest.
constexpr int MinTickMs = 2;

// Turns a configured millisecond count into a duration.
std::chrono::milliseconds ms(int value)
{
    return std::chrono::milliseconds(value);
}

} // namespace

// The window reaches this link only through these three callbacks: sending a datagram, handing up
// a reassembled record, and giving back queued bytes once a record is cut into fragments.
UdpLink::UdpLink(boost::asio::io_context& io, const boost::asio::io_context::strand& strand,
                 std::shared_ptr<ConnectionAnchor> anchor)
    : m_io(io)
    , m_strand(strand)
    , m_socket(io)
    , m_timer(io)
    , m_anchor(std::move(anchor))
    , m_buffer(UdpWire::MaxDatagramSize)
    , m_window(UdpWindow::Io{[this](const QByteArray& datagram) { sendRaw(datagram); },
                             [this](const QByteArray& bytes) { return deliver(bytes); },
                             [this](qint64 bytes) { recordCut(bytes); }},
               MondrelTimeouts::get().udpResend)
{
}

UdpLink::~UdpLink() = default;

// ---------------------------------------------------------------- caller side

bool UdpLink::runningInIoThread() const
{
    // Asks the io_context's executor, not the strand, so any thread running this io_context
    // counts.
    return m_io.get_executor().running_in_this_thread();
}

void UdpLink::post(std::function<void()> job)
{
    boost::asio::post(m_strand, std::move(job));
}

void UdpLink::reportEnd()
{
    // exchange lets only the first caller, from close or endLink, tell the anchor.
    if (!m_endReported.exchange(true))
        m_anchor->linkEnded();
}

bool UdpLink::prepare(Role role, const QString& session, const QString& serverAddress, quint16 port,
                      const QString& own, const QString& other)
{
    // open and join block on m_cv until the strand answers; waiting on an io thread could stall
    // the strand that has to answer.
    if (runningInIoThread()) {
        qDebug() << "UdpConnection: connectToHost on the io thread refused, it would wait for itself";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_started is only ever set, so a link is set up at most once; a refused set-up also sets
        // m_ended, so later calls fail too.
        if (m_started || m_ended) {
            qDebug() << "UdpConnection: a link is set up only once";
            return false;
        }
        m_started = true;
    }
    auto refuse = [this](const char* why) {
        qDebug() << "UdpConnection:" << why;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        return false;
    };
    if (session.isEmpty() || own.isEmpty() || other.isEmpty())
        return refuse("a session, the own name and the other end's name are needed");
    if (session.size() > UdpWire::MaxNameChars || own.size() > UdpWire::MaxNameChars
        || other.size() > UdpWire::MaxNameChars)
        return refuse("session or user name too long");
    boost::system::error_code ec;
    // Only a literal IP address is taken, after trimming; host names are not resolved.
    const auto address = boost::asio::ip::make_address(serverAddress.trimmed().toStdString(), ec);
    if (ec || port == 0)
        return refuse("the server address is not an IP address");
    m_role = role;
    m_timeouts = MondrelTimeouts::get();
    m_window.setResendCeiling(m_timeouts.udpResend);
    // m_server is where every datagram goes and the only source received() accepts.
    m_server = udp::endpoint(address, port);
    m_session = session;
    m_own = own;
    m_other = other;
    return true;
}

bool UdpLink::abandon(std::unique_lock<std::mutex>& lock, const char* why)
{
    // Marks the end under the lock, then has the strand send Close and tear down; returning false
    // lets callers return this directly.
    m_ended = true;
    m_connected = false;
    lock.unlock();
    qDebug() << "UdpConnection: link set-up failed:" << why;
    auto self = shared_from_this();
    boost::asio::post(m_strand, [self] { self->endLink(true); });
    return false;
}

bool UdpLink::open(const QString& session, const QString& serverAddress, quint16 port, const QString& own,
                   const QString& peer, const QByteArray& peerKey)
{
    if (!prepare(Role::Opener, session, serverAddress, port, own, peer))
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (peerKey.isEmpty())
        return abandon(lock, "no key to check the peer with");
    // The nonce ties the peer's signature to this link; an empty one means no random challenge
    // could be made.
    m_nonce = VCryptography::GenerateRandom();
    if (m_nonce.isEmpty())
        return abandon(lock, "no random challenge");
    if (!m_privateKey.isEmpty()) {
        // The key is copied out and the lock released while signing, so the strand can take
        // m_mutex meanwhile.
        const QByteArray privateKey = m_privateKey;
        lock.unlock();
        const QByteArray proof = VCryptography::SignMessageRSASHA(privateKey, UdpWire::meetMessage(session, own, peer));
        lock.lock();
        if (proof.isEmpty())
            return abandon(lock, "cannot sign the meeting request with our private key");
        m_meetProof = proof;
    }
    auto self = shared_from_this();
    // start runs on the strand; the caller then waits until the strand reports an end or stores
    // the acceptor's proof.
    boost::asio::post(m_strand, [self] { self->start(); });

    const auto deadline = Clock::now() + ms(m_timeouts.linkSetup);
    // Woken when handleLink stores m_proof or when endLink or close set m_ended; otherwise it
    // returns at the deadline.
    MondrelWaits::waitUntil(m_cv, lock, deadline, [this] { return m_ended || !m_proof.isEmpty(); });
    if (m_ended)
        return abandon(lock, "the meeting point refused the session or the link closed");
    if (m_proof.isEmpty())
        return abandon(lock, "no proof from the peer in time");
    const QByteArray signature = m_proof;
    lock.unlock();
    // The signed message is built from this session and our nonce, so a proof made for another
    // session or challenge fails.
    const bool verified =
        VCryptography::VerifyMessageRSASHA(peerKey, UdpWire::keyCheckMessage(m_session, m_nonce), signature);
    lock.lock();
    if (!verified)
        return abandon(lock, "the peer does not hold the expected key");
    // close may have run while the lock was released for verifying.
    if (m_ended)
        return abandon(lock, "the link closed during the key check");
    // Setting m_established here lets send() take records at once; establish then moves the strand
    // to Established, sends KeyAccepted and starts the window.
    m_established = true;
    m_connected = true;
    lock.unlock();
    boost::asio::post(m_strand, [self] { self->establish(); });
    return true;
}

void UdpLink::setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_privateKey = privateKeyPem;
    m_publicKey = publicKeyPem;
}

bool UdpLink::join(const QString& sender, const QString& serverAddress, quint16 port, const QString& own,
                   const QString& session)
{
    if (!prepare(Role::Acceptor, session, serverAddress, port, own, sender))
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Joined even without a private key: failing the key check then closes
    // the pair, so the opener learns at once instead of at its time limit.
    const QByteArray privateKey = m_privateKey;
    auto self = shared_from_this();
    boost::asio::post(m_strand, [self] { self->start(); });

    const auto deadline = Clock::now() + ms(m_timeouts.linkSetup);
    // At most one pass signs: once m_signed is set, the next wake-up ends in success, an end, or
    // the deadline.
    for (;;) {
        MondrelWaits::waitUntil(m_cv, lock, deadline, [this] {
            return m_ended || m_established || (!m_challenge.isEmpty() && !m_signed);
        });
        if (m_established)
            return true;
        if (m_ended)
            return abandon(lock, "the meeting point refused the session or the opener closed the link");
        if (m_challenge.isEmpty() || m_signed)
            return abandon(lock, "not accepted in time");
        m_signed = true;
        const QByteArray nonce = m_challenge;
        lock.unlock();
        const QByteArray signature =
            VCryptography::SignMessageRSASHA(privateKey, UdpWire::keyCheckMessage(m_session, nonce));
        lock.lock();
        if (signature.isEmpty())
            return abandon(lock, "cannot sign the challenge with our private key");
        // The strand keeps the signed proof datagram, so a repeated challenge or the timer resends
        // it without signing again.
        boost::asio::post(m_strand, [self, nonce, signature] { self->sendProof(nonce, signature); });
    }
}

bool UdpLink::send(const QByteArray& record)
{
    // Empty records and those over UdpWire::MaxRecordSize are refused before any state changes.
    if (record.isEmpty() || record.size() > UdpWire::MaxRecordSize) {
        qDebug() << "UdpConnection: a record of" << record.size() << "bytes is not sent";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_established || m_ended)
            return false;
        // Bytes count against MaxQueuedBytes until recordCut gives them back; with the limit at
        // twice the record maximum, two maximal records may wait and a third is refused.
        if (m_queuedBytes + record.size() > MaxQueuedBytes) {
            qDebug() << "UdpConnection: send queue full," << m_queuedBytes << "bytes waiting; record dropped";
            return false;
        }
        m_queuedBytes += record.size();
    }
    auto self = shared_from_this();
    boost::asio::post(m_strand, [self, record] { self->enqueue(record); });
    return true;
}

void UdpLink::close()
{
    bool report = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a link that was established and not yet ended is reported; a failed set-up is not.
        report = m_established && !m_ended;
        m_ended = true;
        m_connected = false;
        m_cv.notify_all();
    }
    // Reported here rather than on the strand, so that waiters wake even
    // when the io service no longer runs.
    if (report)
        reportEnd();
    auto self = shared_from_this();
    // The strand still tells the peer and closes the socket; endLink then finds m_ended set and
    // does not report again.
    boost::asio::post(m_strand, [self] { self->endLink(true); });
}

// ---------------------------------------------------------------- strand side

void UdpLink::start()
{
    // Ignores a second start; a close before start leaves the phase Ended without opening a
    // socket.
    if (m_phase != Phase::Idle)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended) {
            m_phase = Phase::Ended;
            return;
        }
    }
    boost::system::error_code ec;
    m_socket.open(m_server.protocol(), ec);
    // Binds an ephemeral port of the server address's protocol.
    if (!ec)
        m_socket.bind(udp::endpoint(m_server.protocol(), 0), ec);
    if (ec) {
        qDebug() << "UdpConnection: cannot open a socket:" << ec.message().c_str();
        endLink(false);
        return;
    }
    // Non-blocking mode lets received() read further datagrams without waiting and makes a full
    // send buffer show up as would_block in sendRaw; errors from these three settings are not
    // checked.
    m_socket.non_blocking(true, ec);
    m_socket.set_option(udp::socket::receive_buffer_size(SocketBufferSize), ec);
    m_socket.set_option(udp::socket::send_buffer_size(SocketBufferSize), ec);
    m_phase = Phase::Meeting;
    m_lastHeard = Clock::now();
    // The first meeting request goes out at once; tick repeats it every udpResend until paired.
    sendMeet();
    receive();
    armTimer();
}

void UdpLink::receive()
{
    auto self = shared_from_this();
    m_socket.async_receive_from(boost::asio::buffer(m_buffer), m_from,
                                boost::asio::bind_executor(m_strand, [self](const boost::system::error_code& ec,
                                                                            std::size_t size) {
                                    self->received(ec, size);
                                }));
}

void UdpLink::received(const boost::system::error_code& ec, std::size_t size)
{
    // operation_aborted follows the socket close in endLink; no new receive is started then.
    if (m_phase == Phase::Ended || ec == boost::asio::error::operation_aborted)
        return;
    // Other receive errors are logged and reading goes on.
    if (ec) {
        qDebug() << "UdpConnection: receive failed:" << ec.message().c_str();
    } else {
        // The first datagram came with the completion; further ones are read synchronously until
        // the socket has none or ReadBurst is reached.
        std::size_t next = size;
        // Drain what has queued up, so one acknowledgement covers a burst.
        for (int i = 0; i < ReadBurst && m_phase != Phase::Ended; ++i) {
            if (i > 0) {
                boost::system::error_code readError;
                next = m_socket.receive_from(boost::asio::buffer(m_buffer), m_from, 0, readError);
                if (readError)
                    break;
            }
            // Only datagrams from the server endpoint are taken; the peer is reached only through
            // the relay.
            if (m_from == m_server)
                handleDatagram(QByteArray(m_buffer.data(), static_cast<int>(next)));
            else
                dropped(QStringLiteral("from a stranger"));
            if (m_window.ackOverdue() && m_phase != Phase::Ended)
                m_window.sendAck();
        }
    }
    if (m_phase == Phase::Ended)
        return;
    boost::system::error_code availableError;
    // An acknowledgement that is due but not overdue waits until nothing more is queued on the
    // socket, so it covers the whole burst.
    if (m_window.ackDue() && m_socket.available(availableError) == 0)
        m_window.sendAck();
    receive();
}

void UdpLink::dropped(const QString& why) const
{
    qDebug().noquote() << "UdpConnection: dropped a datagram" << why;
}

void UdpLink::handleDatagram(const QByteArray& datagram)
{
    UdpWire::Message m;
    QString error;
    if (!UdpWire::decode(datagram, &m, &error)) {
        dropped(QStringLiteral("- ") + error);
        return;
    }
    if (UdpWire::isLinkType(m.type))
        handleLink(m);
    else
        handleMeeting(m);
}

void UdpLink::handleMeeting(const UdpWire::Message& m)
{
    // A meeting message for another session is ignored.
    if (m.session != m_session) {
        dropped(QStringLiteral("of another session"));
        return;
    }
    switch (m.type) {
    case UdpWire::MeetWaiting:
        break;
    case UdpWire::MeetPaired:
        // A repeated Paired after the key check began changes nothing.
        if (m_phase != Phase::Meeting)
            break;
        m_paired = true;
        // The server's token marks every link message of this pair; handleLink drops messages with
        // any other token.
        m_token = m.token;
        m_window.setToken(m.token);
        m_phase = Phase::KeyCheck;
        m_lastHeard = Clock::now();
        // Only the opener challenges; the acceptor waits for the challenge in KeyCheck.
        if (m_role == Role::Opener)
            sendChallenge();
        break;
    case UdpWire::MeetRefused:
        if (m_phase == Phase::Meeting) {
            qDebug() << "UdpConnection: the meeting point refused session" << m_session;
            endLink(false);
        }
        break;
    default:
        dropped(QStringLiteral("- a meeting request sent to a link end"));
        break;
    }
}

void UdpLink::handleLink(const UdpWire::Message& m)
{
    // Before pairing no token is known, so every link message is dropped.
    if (!m_paired || m.token != m_token) {
        dropped(QStringLiteral("with a wrong token"));
        return;
    }
    const auto now = Clock::now();
    m_lastHeard = now;
    // Calls markActive at most once per MarkActiveInterval, whatever the datagram rate.
    if (now - m_lastMarked >= MarkActiveInterval) {
        m_lastMarked = now;
        m_anchor->markActive();
    }
    const bool opener = m_role == Role::Opener;
    switch (m.type) {
    case UdpWire::KeyChallenge:
        if (opener || m.nonce.isEmpty()) {
            dropped(QStringLiteral("- a challenge this end does not take"));
        } else if (m_phase == Phase::KeyCheck) {
            // Once a proof was sent, the same nonce again means the proof was lost, so the same
            // datagram goes again; a challenge with a different nonce is ignored.
            if (!m_proofDatagram.isEmpty()) {
                if (m.nonce == m_proofNonce)
                    sendRaw(m_proofDatagram);
            } else if (!m_challengeSeen) {
                m_challengeSeen = true;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_challenge = m.nonce;
                m_cv.notify_all();
            }
        }
        break;
    case UdpWire::KeyProof:
        if (!opener || m.signature.isEmpty()) {
            dropped(QStringLiteral("- a proof this end does not take"));
        } else if (m_phase == Phase::KeyCheck && m.nonce == m_nonce && !m_proofSeen) {
            m_proofSeen = true;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_proof = m.signature;
            m_cv.notify_all();
        } else if (m_phase == Phase::Established) {
            // Our acceptance was lost.
            sendLink(UdpWire::KeyAccepted);
        }
        break;
    case UdpWire::KeyAccepted:
        // Only an acceptor that has sent its proof takes the acceptance.
        if (!opener && m_phase == Phase::KeyCheck && !m_proofDatagram.isEmpty())
            becomeEstablished();
        break;
    case UdpWire::Data:
        // The first fragment also says the key was accepted, should that word be lost.
        if (!opener && m_phase == Phase::KeyCheck && !m_proofDatagram.isEmpty())
            becomeEstablished();
        if (m_phase == Phase::Established)
            m_window.onData(m);
        else
            dropped(QStringLiteral("- data before the key check"));
        break;
    // Acknowledgements before Established are ignored.
    case UdpWire::Ack:
        if (m_phase == Phase::Established)
            m_window.onAck(m, Clock::now());
        break;
    case UdpWire::KeepAlive:
        break;
    case UdpWire::Close:
        // The other end has gone, so no Close is sent back.
        qDebug() << "UdpConnection: the other end closed session" << m_session;
        endLink(false);
        break;
    default:
        break;
    }
}

// m_ended is checked under the lock so a link closed meanwhile is not established; notify wakes
// join().
bool UdpLink::becomeEstablished()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended)
            return false;
        m_established = true;
        m_connected = true;
        m_cv.notify_all();
    }
    m_phase = Phase::Established;
    return true;
}

void UdpLink::establish()
{
    // Runs after open() verified the proof; if the strand already left KeyCheck, nothing is sent.
    if (m_phase != Phase::KeyCheck)
        return;
    m_phase = Phase::Established;
    sendLink(UdpWire::KeyAccepted);
    // Starts sending the records that send() queued before this ran.
    m_window.sendMore(Clock::now());
}

void UdpLink::sendProof(const QByteArray& nonce, const QByteArray& signature)
{
    // A proof that join hands over after the link ended or moved on is dropped.
    if (m_phase != Phase::KeyCheck)
        return;
    UdpWire::Message m;
    m.type = UdpWire::KeyProof;
    m.token = m_token;
    m.nonce = nonce;
    m.signature = signature;
    m_proofNonce = nonce;
    m_proofDatagram = UdpWire::encode(m);
    m_lastControl = Clock::now();
    sendRaw(m_proofDatagram);
}

void UdpLink::enqueue(const QByteArray& record)
{
    if (m_phase == Phase::Ended)
        return;
    // Records reach the window even during KeyCheck; sending them waits for Established.
    m_window.enqueue(record);
    if (m_phase == Phase::Established)
        m_window.sendMore(Clock::now());
}

// Called from the window; gives back the bytes counted by send().
void UdpLink::recordCut(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queuedBytes -= bytes;
}

bool UdpLink::deliver(const QByteArray& bytes)
{
    MtkConfig record;
    // An unreadable or empty record is dropped without ending the link; the result says whether
    // the link still runs.
    if (!record.DeserializeConfigBinary(bytes) || record.size() == 0) {
        qDebug() << "UdpConnection: a received record could not be read; dropped";
        return m_phase != Phase::Ended;
    }
    bool closing = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        closing = m_ended;
    }
    // Records that arrive after close() set m_ended are not passed to the owner.
    if (!closing)
        m_anchor->recordArrived(record);
    return m_phase != Phase::Ended;
}

void UdpLink::sendMeet()
{
    UdpWire::Message m;
    // The opener sends MeetOpen with its signed request, the acceptor MeetJoin; each end names
    // itself and the other.
    m.type = m_role == Role::Opener ? UdpWire::MeetOpen : UdpWire::MeetJoin;
    m.session = m_session;
    m.own = m_own;
    m.other = m_other;
    if (m_role == Role::Opener)
        m.signature = m_meetProof;
    m_lastControl = Clock::now();
    sendRaw(UdpWire::encode(m));
}

void UdpLink::sendChallenge()
{
    UdpWire::Message m;
    m.type = UdpWire::KeyChallenge;
    m.token = m_token;
    m.nonce = m_nonce;
    m_lastControl = Clock::now();
    sendRaw(UdpWire::encode(m));
}

void UdpLink::sendLink(UdpWire::Type type)
{
    UdpWire::Message m;
    m.type = type;
    m.token = m_token;
    sendRaw(UdpWire::encode(m));
}

void UdpLink::sendRaw(const QByteArray& datagram)
{
    // m_lastSent moves even for datagrams the test hook drops, so keep-alives follow attempted
    // sends.
    m_lastSent = Clock::now();
    const int every = m_dropEvery.load();
    // With every = 3, the 3rd, 6th, 9th and later multiples of three are skipped; the counter only
    // moves while the hook is on.
    if (every > 0 && ++m_sentDatagrams % static_cast<quint64>(every) == 0)
        return;
    boost::system::error_code ec;
    m_socket.send_to(boost::asio::buffer(datagram.constData(), static_cast<std::size_t>(datagram.size())), m_server,
                     0, ec);
    // A full send buffer loses the datagram like the network would; resending covers it.
    if (ec && ec != boost::asio::error::would_block)
        qDebug() << "UdpConnection: send failed:" << ec.message().c_str();
}

void UdpLink::armTimer()
{
    // Finely while fragments are in flight, so that resends follow the round trip.
    const int coarse = std::max(5, m_timeouts.udpResend / 2);
    int period = coarse;
    if (m_window.wantsFineTicks())
        period = std::max(MinTickMs, std::min(coarse, UdpWindow::MinResendMs / 2));
    m_timer.expires_after(ms(period));
    auto self = shared_from_this();
    m_timer.async_wait(boost::asio::bind_executor(m_strand, [self](const boost::system::error_code& ec) {
        // The cancel in endLink arrives as an error, so no new timer is armed.
        if (!ec && self->m_phase != Phase::Ended)
            self->tick();
    }));
}

void UdpLink::tick()
{
    const auto now = Clock::now();
    const auto resend = ms(m_timeouts.udpResend);
    // Meeting requests, challenges and proofs are repeated every udpResend while unanswered.
    const bool controlDue = now - m_lastControl >= resend;
    switch (m_phase) {
    case Phase::Meeting:
        if (controlDue)
            sendMeet();
        break;
    case Phase::KeyCheck:
        // The opener repeats its challenge until a proof arrives; the acceptor repeats its stored
        // proof until accepted.
        if (controlDue && m_role == Role::Opener && !m_proofSeen) {
            sendChallenge();
        } else if (controlDue && m_role == Role::Acceptor && !m_proofDatagram.isEmpty()) {
            m_lastControl = now;
            sendRaw(m_proofDatagram);
        }
        break;
    case Phase::Established:
        m_window.resendDue(now);
        // Silence longer than heartBeatSilence ends the link and tells the peer.
        if (now - m_lastHeard >= ms(m_timeouts.heartBeatSilence)) {
            qDebug() << "UdpConnection: nothing heard for" << m_timeouts.heartBeatSilence << "ms; link closed";
            endLink(true);
            return;
        }
        // A keep-alive goes out only when nothing else was sent for heartBeatInterval.
        if (now - m_lastSent >= ms(m_timeouts.heartBeatInterval))
            sendLink(UdpWire::KeepAlive);
        break;
    default:
        break;
    }
    armTimer();
}

void UdpLink::endLink(bool tellPeer)
{
    if (m_phase == Phase::Ended)
        return;
    // Close is sent in CloseCopies copies only when paired and the socket is still open.
    if (tellPeer && m_paired && m_socket.is_open()) {
        for (int i = 0; i < CloseCopies; ++i)
            sendLink(UdpWire::Close);
    }
    // Ended is set before the socket closes, so the aborted receive and timer handlers return at
    // once.
    m_phase = Phase::Ended;
    boost::system::error_code ignored;
    m_timer.cancel(ignored);
    m_socket.close(ignored);
    m_window.clear();
    bool report = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        report = m_established && !m_ended;
        m_ended = true;
        m_connected = false;
        // The window was cleared, so the queued-bytes count restarts at zero.
        m_queuedBytes = 0;
        m_cv.notify_all();
    }
    if (report)
        reportEnd();
}
