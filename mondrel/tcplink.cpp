/*
 * Carries length-framed records over one TCP socket. A key check lets the opening side confirm
 * that the other end holds the private key matching a given key. Each frame is a 4-byte big-endian
 * length, counting a 1-byte type plus the payload, followed by the type and the payload. An
 * opener's open() blocks on m_openDone while the strand resolves, connects, sends a nonce and
 * reads, until checkProof() or close() settles m_openResult. An acceptor goes straight to Open and
 * answers the nonce with a signature. The socket, read buffer, batch and timers are used on the
 * strand; the outgoing queue, the keys and the open state sit behind their own mutexes.
 */
#include "tcplink.h"

#include "connectionanchor.h"
#include "connectioninbox.h"
#include "mondreltimeouts.h"
#include "mondrelwaits.h"
#include "ombrixaccount.h"
#include "udpwire.h"
#include "vcryptography.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace asio = boost::asio;
using boost::asio::ip::tcp;

static_assert(LinkLimits::MaxFrame - OmbrixAccount::MaxAccountTextSize >= 64 * 1024,
              "a login or save record with the largest account fits in one frame");
static_assert(LinkLimits::MaxFrame - UdpWire::MaxRecordSize >= 64 * 1024,
              "the largest buffered record, wrapped for an exchange store, fits in one frame");

namespace {

// A peer that reads nothing while we queue this much is not coming back.
constexpr qint64 MaxQueuedBytes = 256 * 1024 * 1024;
// Free room the read buffer keeps for the next read: small while the other end
// has not proved who it is, so a link that only holds a connection open costs little.
constexpr std::size_t ReadChunk = 64 * 1024;
constexpr std::size_t UnverifiedReadChunk = 4 * 1024;
// A large frame's buffer at most doubles per read, and by no more than this.
constexpr std::size_t MaxReadStep = 4 * 1024 * 1024;
// The read buffer shrinks back once a large frame has passed.
constexpr std::size_t KeptReadBuffer = 1024 * 1024;
// What an opener keeps of records that come before the other end's key check.
constexpr qint64 MaxEarlyBytes = 4 * LinkLimits::MaxFrameUnverified;
constexpr std::size_t MaxBatchFrames = 256;
// How long a local close waits for queued frames to leave and the other end to hang up.
constexpr int DrainLimitMs = 5000;
constexpr int MinNonceSize = 16;
constexpr int MaxNonceSize = 1024;

// Formats the peer as address:port, the prefix that fail() puts on close reasons.
QString endpointText(const tcp::endpoint& endpoint)
{
    return QString::fromStdString(endpoint.address().to_string()) + QLatin1Char(':')
        + QString::number(endpoint.port());
}

} // namespace

TcpLink::TcpLink(asio::io_context& io, const asio::io_context::strand& strand,
                 std::shared_ptr<ConnectionAnchor> anchor)
    : m_io(io)
    , m_strand(strand)
    , m_anchor(std::move(anchor))
    , m_socket(io)
    , m_resolver(io)
    , m_heartBeatTimer(io)
    , m_drainTimer(io)
    , m_lastReceived(Clock::now())
{
}

TcpLink::~TcpLink() = default;

bool TcpLink::runningInIoThread() const
{
    return m_io.get_executor().running_in_this_thread();
}

void TcpLink::post(std::function<void()> job)
{
    asio::post(m_strand, std::move(job));
}

QByteArray TcpLink::keyCheckMessage(const QByteArray& nonce)
{
    return QByteArrayLiteral("mondrel tcp key check\n") + nonce;
}

// ---------------------------------------------------------------- opening

bool TcpLink::open(const QString& address, const QString& port, const QByteArray& key, int ms)
{
    // Only a Fresh link may open. The swap makes a second open(), or an open() after
    // startAccepted(), fail at once.
    int expected = Fresh;
    if (!m_state.compare_exchange_strong(expected, Opening)) {
        qDebug() << "TcpConnection: a link is opened once only";
        return false;
    }
    m_role = Opener;
    const QByteArray nonce = VCryptography::GenerateRandom();
    // A nonce shorter than the accepting side takes would fail the check anyway, so the link
    // closes before any connect.
    if (nonce.size() < MinNonceSize) {
        close(QStringLiteral("no random nonce for the key check"), false);
        return false;
    }
    {
        QMutexLocker locker(&m_openMutex);
        m_nonce = nonce;
        m_peerKey = key;
    }
    auto self = shared_from_this();
    asio::post(m_strand, [self, a = address.toStdString(), p = port.toStdString()] { self->startConnect(a, p); });

    // Clamped because a negative count would make QDeadlineTimer wait forever. A count of 0
    // expires at once.
    QDeadlineTimer deadline(qMax(ms, 0));
    QMutexLocker locker(&m_openMutex);
    // Waits in short steps so that an abandoned program is noticed. Spurious wake-ups just loop
    // while the result is still pending.
    while (m_openResult == OpenPending && !deadline.hasExpired() && !MondrelWaits::isAbandoned())
        m_openDone.wait(&m_openMutex, QDeadlineTimer(MondrelWaits::stepMs(deadline)));
    // checkProof() sets OpenOk and close() sets OpenFailed, both under this mutex.
    if (m_openResult != OpenPending)
        return m_openResult == OpenOk;
    // The result is marked failed before the lock is dropped, so a proof that arrives late finds
    // it settled and does not move the link to Open.
    m_openResult = OpenFailed;
    locker.unlock();
    if (MondrelWaits::isAbandoned())
        close(QStringLiteral("connect and key check to %1:%2 abandoned: the program is on its way out").arg(address, port),
              false);
    else
        close(QStringLiteral("connect and key check to %1:%2 took longer than %3 ms").arg(address, port).arg(ms), false);
    return false;
}

void TcpLink::startConnect(const std::string& address, const std::string& port)
{
    if (m_state.load() != Opening)
        return;
    auto self = shared_from_this();
    m_resolver.async_resolve(
        address, port, tcp::resolver::numeric_service,
        asio::bind_executor(m_strand, [self, address, port](const boost::system::error_code& ec,
                                                            const tcp::resolver::results_type& results) {
            if (self->m_state.load() != Opening)
                return;
            if (ec) {
                // No endpoint exists yet, so the requested target names the link in the failure
                // message.
                self->m_peer = QString::fromStdString(address + ":" + port);
                self->fail(QStringLiteral("cannot resolve: ") + QString::fromStdString(ec.message()));
                return;
            }
            asio::async_connect(self->m_socket, results,
                                asio::bind_executor(self->m_strand, [self](const boost::system::error_code& ec,
                                                                           const tcp::endpoint& peer) {
                                    self->onConnected(ec, peer);
                                }));
        }));
}

void TcpLink::onConnected(const boost::system::error_code& ec, const tcp::endpoint& peer)
{
    if (m_state.load() != Opening)
        return;
    if (ec) {
        fail(QStringLiteral("cannot connect: ") + QString::fromStdString(ec.message()));
        return;
    }
    m_peer = endpointText(peer);
    boost::system::error_code ignored;
    m_socket.set_option(tcp::no_delay(true), ignored);
    QByteArray nonce;
    {
        QMutexLocker locker(&m_openMutex);
        nonce = m_nonce;
    }
    // The nonce is the first frame out. Records that arrive before the signed answer are held back
    // in m_early.
    enqueue(makeFrame(KeyNonceFrame, nonce));
    // m_reading tells shutDown() that a read is pending, so a flushing close can drain instead of
    // cutting the socket.
    m_reading = true;
    readMore();
}

bool TcpLink::checkProof(const QByteArray& proof)
{
    // A proof only counts for an opener that is still waiting for one; in any other case the link
    // ends.
    if (m_role.load() != Opener || m_state.load() != Opening) {
        fail(QStringLiteral("unexpected key check proof"));
        return false;
    }
    QByteArray nonce;
    QByteArray key;
    {
        QMutexLocker locker(&m_openMutex);
        nonce = m_nonce;
        key = m_peerKey;
    }
    // The signature must cover the same prefixed message the accepting side signs with
    // keyCheckMessage().
    if (!VCryptography::VerifyMessageRSASHA(key, keyCheckMessage(nonce), proof)) {
        fail(QStringLiteral("the other end failed the key check"));
        return false;
    }
    {
        QMutexLocker locker(&m_openMutex);
        if (m_openResult != OpenPending)
            return false; // the caller gave up; its close is on the way
        int expected = Opening;
        // The swap can lose to a close() from another thread; the waiter is then told that the
        // open failed.
        const bool opened = m_state.compare_exchange_strong(expected, Open);
        m_openResult = opened ? OpenOk : OpenFailed;
        m_openDone.wakeAll();
        if (!opened)
            return false;
    }
    // Marked verified before the held records go out and before more frames are read, so later
    // reads use the larger chunk.
    setPeerVerified();
    // Still inside this handler, so they come before anything read later.
    const QList<MtkConfig> early = m_early;
    m_early.clear();
    m_earlyBytes = 0;
    for (const MtkConfig& record : early)
        m_anchor->recordArrived(record);
    // An opener starts its own heart-beat here; beginHeartBeat() ignores any later start.
    beginHeartBeat();
    return true;
}

// ---------------------------------------------------------------- accepting

void TcpLink::setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem)
{
    QMutexLocker locker(&m_keysMutex);
    m_privateKey = privateKeyPem;
    m_publicKey = publicKeyPem;
}

void TcpLink::startAccepted()
{
    int expected = Fresh;
    // An accepted socket is already connected, so it skips Opening. A repeat call, or a call on a
    // link that was opened, does nothing.
    if (!m_state.compare_exchange_strong(expected, Open))
        return;
    m_role = Acceptor;
    auto self = shared_from_this();
    asio::post(m_strand, [self] { self->beginReading(); });
}

void TcpLink::beginReading()
{
    // Guards against a second start and against a close that came first.
    if (m_state.load() != Open || m_reading)
        return;
    boost::system::error_code ec;
    const tcp::endpoint peer = m_socket.remote_endpoint(ec);
    m_peer = ec ? QStringLiteral("unconnected socket") : endpointText(peer);
    m_socket.set_option(tcp::no_delay(true), ec);
    m_reading = true;
    readMore();
}

bool TcpLink::answerNonce(const QByteArray& nonce)
{
    // Only the accepting side signs, so a nonce that reaches an opener ends the link.
    if (m_role.load() != Acceptor) {
        fail(QStringLiteral("key check nonce from the accepting side"));
        return false;
    }
    // One check per link: the key must not become a signing service.
    if (m_keyCheckAnswered) {
        fail(QStringLiteral("a second key check on one link"));
        return false;
    }
    // Set before the size check, so even a refused nonce uses up the single check.
    m_keyCheckAnswered = true;
    // Nonces outside 16 to 1024 bytes are refused; the opener uses the same minimum.
    if (nonce.size() < MinNonceSize || nonce.size() > MaxNonceSize) {
        fail(QStringLiteral("key check nonce of %1 bytes").arg(nonce.size()));
        return false;
    }
    QByteArray privateKey;
    {
        QMutexLocker locker(&m_keysMutex);
        privateKey = m_privateKey;
    }
    // Without setKeys() there is nothing to sign with, so the link ends instead of sending an
    // empty proof.
    if (privateKey.isEmpty()) {
        fail(QStringLiteral("no keys set to answer the key check"));
        return false;
    }
    const QByteArray proof = VCryptography::SignMessageRSASHA(privateKey, keyCheckMessage(nonce));
    if (proof.isEmpty()) {
        fail(QStringLiteral("cannot sign the key check"));
        return false;
    }
    enqueue(makeFrame(KeyProofFrame, proof));
    return true;
}

// ---------------------------------------------------------------- writing

TcpLink::OutFrame TcpLink::makeFrame(quint8 type, const QByteArray& payload)
{
    OutFrame frame;
    // The length counts the type byte: a 10-byte payload gets length 11 and takes 15 bytes on the
    // wire.
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()) + 1, frame.header);
    frame.header[4] = static_cast<char>(type);
    frame.payload = payload;
    return frame;
}

bool TcpLink::sendRecord(const QByteArray& serializedRecord, bool* endedNow)
{
    *endedNow = false;
    // The type byte is part of the length that MaxFrame limits, so a record may be at most
    // MaxFrame - 1 bytes.
    if (serializedRecord.size() > LinkLimits::MaxFrame - 1) {
        qDebug() << "TcpConnection: a record of" << serializedRecord.size() << "bytes exceeds the frame limit, not sent";
        return false;
    }
    if (!isOpen())
        return false;
    // A full queue closes the link without flushing. endedNow is true only if this close ended an
    // Open link, so the caller reports the end just once.
    if (!enqueue(makeFrame(RecordFrame, serializedRecord))) {
        *endedNow = close(QStringLiteral("the other end reads nothing, %1 bytes queued").arg(MaxQueuedBytes), false);
        return false;
    }
    return true;
}

bool TcpLink::enqueue(OutFrame frame)
{
    bool start = false;
    {
        QMutexLocker locker(&m_outMutex);
        if (m_outBytes + frame.payload.size() > MaxQueuedBytes)
            return false;
        // Each frame counts its 5-byte header along with its payload; m_outBytes falls again as
        // batches are written.
        m_outBytes += 5 + frame.payload.size();
        m_out.push_back(std::move(frame));
        // m_writing marks a running write chain. Only the caller that finds it idle starts one,
        // which keeps frames in queue order.
        if (!m_writing) {
            m_writing = true;
            start = true;
        }
    }
    if (!start)
        return true;
    // A reply made inside a read handler leaves at once, without another trip through the queue.
    if (m_strand.running_in_this_thread()) {
        startWrite();
    } else {
        auto self = shared_from_this();
        asio::post(m_strand, [self] { self->startWrite(); });
    }
    return true;
}

void TcpLink::startWrite()
{
    m_batch.clear();
    m_batchBytes = 0;
    {
        QMutexLocker locker(&m_outMutex);
        if (m_socketClosed) {
            m_out.clear();
            m_outBytes = 0;
            m_writing = false;
            return;
        }
        // At most 256 frames go into one write, which bounds the number of buffers per
        // async_write.
        while (!m_out.empty() && m_batch.size() < MaxBatchFrames) {
            m_batchBytes += 5 + m_out.front().payload.size();
            m_batch.push_back(std::move(m_out.front()));
            m_out.pop_front();
        }
        if (m_batch.empty()) {
            m_writing = false;
            return;
        }
    }
    // The buffers point into m_batch, which stays untouched until onWritten(), so they remain
    // valid for the whole write. Empty heart-beat payloads add only their header.
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(2 * m_batch.size());
    for (const OutFrame& frame : m_batch) {
        buffers.push_back(asio::buffer(frame.header, sizeof frame.header));
        if (!frame.payload.isEmpty())
            buffers.push_back(asio::buffer(frame.payload.constData(), static_cast<std::size_t>(frame.payload.size())));
    }
    auto self = shared_from_this();
    asio::async_write(m_socket, buffers,
                      asio::bind_executor(m_strand, [self](const boost::system::error_code& ec, std::size_t) {
                          self->onWritten(ec);
                      }));
}

void TcpLink::onWritten(const boost::system::error_code& ec)
{
    m_batch.clear();
    bool idle = false;
    {
        QMutexLocker locker(&m_outMutex);
        // The whole batch is subtracted whether or not the write succeeded.
        m_outBytes -= m_batchBytes;
        m_batchBytes = 0;
        if (ec || m_out.empty()) {
            m_writing = false;
            idle = true;
        }
    }
    if (ec) {
        // An abort, or an error after closeSocket(), is expected; during a drain it closes the
        // socket. Any other error ends the link.
        if (ec != asio::error::operation_aborted && !m_socketClosed)
            fail(QStringLiteral("write failed: ") + QString::fromStdString(ec.message()));
        else if (m_draining)
            closeSocket();
        return;
    }
    // Frames queued during the write keep the chain going. Once the queue is empty, a draining
    // close shuts the sending side.
    if (!idle)
        startWrite();
    else if (m_draining)
        finishDrain();
}

// ---------------------------------------------------------------- reading

void TcpLink::readMore()
{
    // Links that are not yet verified read 4 KiB at a time, and verified ones 64 KiB.
    const std::size_t step = isPeerVerified() ? ReadChunk : UnverifiedReadChunk;
    if (m_rxBegin == m_rxEnd) {
        m_rxBegin = m_rxEnd = 0;
        // An empty buffer over 1 MiB, left by a large frame, is replaced by one of the normal
        // chunk size.
        if (m_rx.size() > KeptReadBuffer)
            std::vector<char>(step).swap(m_rx);
    }
    // Room for the rest of a long frame grows with what has come of it, at
    // most doubling per read: the length it announces is only a claim.
    const std::size_t buffered = m_rxEnd - m_rxBegin;
    std::size_t want = step;
    if (buffered >= 4) {
        const std::size_t need = 4 + qFromBigEndian<quint32>(m_rx.data() + m_rxBegin);
        if (need > buffered)
            want = std::max(want, std::min({need - buffered, buffered, MaxReadStep}));
    }
    if (m_rx.size() - m_rxEnd < want) {
        // Unread bytes move to the front first, so the buffer grows only when compacting leaves
        // too little room.
        if (m_rxBegin > 0) {
            std::memmove(m_rx.data(), m_rx.data() + m_rxBegin, buffered);
            m_rxBegin = 0;
            m_rxEnd = buffered;
        }
        if (m_rx.size() - m_rxEnd < want)
            m_rx.resize(m_rxEnd + want);
    }
    auto self = shared_from_this();
    m_socket.async_read_some(asio::buffer(m_rx.data() + m_rxEnd, m_rx.size() - m_rxEnd),
                             asio::bind_executor(m_strand, [self](const boost::system::error_code& ec,
                                                                  std::size_t bytes) { self->onRead(ec, bytes); }));
}

void TcpLink::onRead(const boost::system::error_code& ec, std::size_t bytes)
{
    if (m_state.load() == Closed) {
        // Closing locally: what still comes is not delivered; the other
        // end's hang-up (or an error) ends the drain.
        if (ec || !m_draining) {
            closeSocket();
            return;
        }
        m_rxBegin = m_rxEnd = 0;
        readMore();
        return;
    }
    if (ec) {
        fail(ec == asio::error::eof ? QStringLiteral("closed by the other end")
                                    : QStringLiteral("read failed: ") + QString::fromStdString(ec.message()));
        return;
    }
    // Any incoming bytes, not just heart-beat replies, count as a sign of life for onHeartBeat().
    m_lastReceived = Clock::now();
    m_rxEnd += bytes;
    if (parseFrames()) {
        readMore();
    } else if (m_state.load() == Closed && !m_socketClosed) {
        // Closed while parsing (a slot disconnected, or bad input): read on,
        // discarding, so a drain sees the other end's hang-up.
        m_rxBegin = m_rxEnd = 0;
        readMore();
    }
}

bool TcpLink::parseFrames()
{
    while (m_rxEnd - m_rxBegin >= 4) {
        const char* p = m_rx.data() + m_rxBegin;
        const quint32 length = qFromBigEndian<quint32>(p);
        // Checked as soon as the length is in, before anything is buffered for it.
        const int limit = m_frameLimit.load();
        // A length of zero cannot hold the type byte. Checking the limit here refuses an oversized
        // claim before readMore() grows the buffer for it.
        if (length == 0 || length > static_cast<quint32>(limit)) {
            fail(QStringLiteral("frame of %1 bytes refused (bad length or not our protocol; the limit is %2%3)")
                     .arg(length)
                     .arg(limit)
                     .arg(limit == LinkLimits::MaxFrame ? QString()
                                                        : QStringLiteral(" until the other end proves who it is")));
            return false;
        }
        if (m_rxEnd - m_rxBegin < 4 + static_cast<std::size_t>(length))
            break;
        const quint8 type = static_cast<quint8>(p[4]);
        // The payload excludes the type byte, hence length - 1.
        const QByteArray payload(p + 5, static_cast<int>(length - 1));
        // The frame is consumed before its handler runs, so it is never handled twice.
        m_rxBegin += 4 + length;
        if (!handleFrame(type, payload) || m_state.load() == Closed)
            return false;
    }
    return true;
}

bool TcpLink::handleFrame(quint8 type, const QByteArray& payload)
{
    switch (type) {
    case RecordFrame:
        deliver(payload);
        return m_state.load() != Closed;
    case HeartBeatFrame:
    case HeartBeatReplyFrame:
        // Heart-beats carry no payload; any payload ends the link.
        if (!payload.isEmpty()) {
            fail(QStringLiteral("heart-beat frame with %1 bytes of payload").arg(payload.size()));
            return false;
        }
        if (type == HeartBeatFrame)
            enqueue(makeFrame(HeartBeatReplyFrame, QByteArray()));
        return true;
    case KeyNonceFrame:
        return answerNonce(payload);
    case KeyProofFrame:
        return checkProof(payload);
    default:
        fail(QStringLiteral("unknown frame type %1").arg(type));
        return false;
    }
}

void TcpLink::deliver(const QByteArray& payload)
{
    MtkConfig record;
    // A record that does not deserialize ends the link instead of being skipped.
    if (!record.DeserializeConfigBinary(payload)) {
        fail(QStringLiteral("damaged record of %1 bytes").arg(payload.size()));
        return;
    }
    if (m_state.load() == Opening) {
        // Records that come before the key check are held, up to ConnectionInbox::MaxRecords
        // entries and four unverified frames' worth of bytes. Past either limit the link ends.
        if (m_early.size() >= ConnectionInbox::MaxRecords || m_earlyBytes + payload.size() > MaxEarlyBytes) {
            fail(QStringLiteral("too many records before the key check"));
            return;
        }
        m_early.append(record);
        m_earlyBytes += payload.size();
        return;
    }
    m_anchor->recordArrived(record);
}

// ---------------------------------------------------------------- heart-beat

void TcpLink::startHeartBeat()
{
    auto self = shared_from_this();
    asio::post(m_strand, [self] { self->beginHeartBeat(); });
}

void TcpLink::beginHeartBeat()
{
    if (m_heartBeating || m_state.load() == Closed)
        return;
    m_heartBeating = true;
    // Silence is counted from the start of heart-beating, not from the last read before it.
    m_lastReceived = Clock::now();
    armHeartBeat();
}

void TcpLink::armHeartBeat()
{
    const MondrelTimeouts timeouts = MondrelTimeouts::get();
    // For example, an interval of 10,000 ms and a silence of 30,000 ms give a 10,000 ms tick. A
    // silence shorter than the interval becomes the tick instead, so silence is noticed within one
    // tick.
    const int tick = qMax(1, qMin(timeouts.heartBeatInterval, timeouts.heartBeatSilence));
    m_heartBeatTimer.expires_after(std::chrono::milliseconds(tick));
    auto self = shared_from_this();
    m_heartBeatTimer.async_wait(
        asio::bind_executor(m_strand, [self](const boost::system::error_code& ec) { self->onHeartBeat(ec); }));
}

void TcpLink::onHeartBeat(const boost::system::error_code& ec)
{
    // Cancellation by shutDown() or closeSocket() arrives as an error and stops the cycle.
    if (ec || m_state.load() == Closed)
        return;
    const auto silent =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastReceived).count();
    if (silent >= MondrelTimeouts::get().heartBeatSilence) {
        fail(QStringLiteral("silent for %1 ms").arg(silent));
        return;
    }
    // Beats are sent only while the link is open, but the timer is re-armed either way, so silence
    // is still checked.
    if (isOpen())
        enqueue(makeFrame(HeartBeatFrame, QByteArray()));
    armHeartBeat();
}

// ---------------------------------------------------------------- closing

void TcpLink::fail(const QString& why)
{
    // linkEnded() is reported only when this close ended an Open link. Failures while Opening
    // reach open()'s caller through its result instead.
    if (close(m_peer.isEmpty() ? why : m_peer + QStringLiteral(": ") + why, false))
        m_anchor->linkEnded();
}

bool TcpLink::close(const QString& why, bool flush)
{
    // The exchange lets only the first caller, on any thread, go on.
    const int previous = m_state.exchange(Closed);
    if (previous == Closed)
        return false;
    if (!why.isEmpty())
        qDebug().noquote() << "TcpConnection: closing," << why;
    {
        QMutexLocker locker(&m_openMutex);
        // Wakes a blocked open() at once instead of leaving it to wait out its deadline.
        if (m_openResult == OpenPending) {
            m_openResult = OpenFailed;
            m_openDone.wakeAll();
        }
    }
    auto self = shared_from_this();
    // Posted so the socket work runs on the strand; self keeps the link alive until it does.
    asio::post(m_strand, [self, flush] { self->shutDown(flush); });
    return previous == Open;
}

void TcpLink::shutDown(bool flush)
{
    boost::system::error_code ignored;
    m_resolver.cancel();
    m_heartBeatTimer.cancel(ignored);
    m_early.clear();
    m_earlyBytes = 0;
    // Without flush, or if no read was ever started that could see the hang-up, the socket closes
    // at once.
    if (!flush || !m_reading) {
        closeSocket();
        return;
    }
    m_draining = true;
    // The drain gets 5 seconds; the timer then closes the socket even if the other end never hangs
    // up.
    m_drainTimer.expires_after(std::chrono::milliseconds(DrainLimitMs));
    auto self = shared_from_this();
    m_drainTimer.async_wait(asio::bind_executor(m_strand, [self](const boost::system::error_code& ec) {
        if (!ec)
            self->closeSocket();
    }));
    bool writing = false;
    {
        QMutexLocker locker(&m_outMutex);
        writing = m_writing;
    }
    // If a write chain is running, onWritten() calls finishDrain() once the chain goes idle.
    if (!writing)
        finishDrain();
}

void TcpLink::finishDrain()
{
    // Everything queued is out: tell the other end, and keep reading until it
    // hangs up, since closing with unread input would reset the connection
    // and could destroy what it has not read yet.
    boost::system::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_send, ignored);
}

void TcpLink::closeSocket()
{
    // Several paths reach this (the drain timer, the end of reading, an aborted write), and only
    // the first does anything.
    if (m_socketClosed)
        return;
    boost::system::error_code ignored;
    m_drainTimer.cancel(ignored);
    m_heartBeatTimer.cancel(ignored);
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    QMutexLocker locker(&m_outMutex);
    m_socketClosed = true;
    m_out.clear();
    // A batch still in flight stays counted, so the subtraction in its onWritten() brings
    // m_outBytes back to zero.
    m_outBytes = m_batchBytes;
}
