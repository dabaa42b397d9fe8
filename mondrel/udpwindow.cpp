/*
 * Implements the window: enqueue only queues, and sendMore cuts queued records into Data fragments
 * while fewer than UdpWire::Window are in flight. onAck retires, marks and fast-resends fragments,
 * then calls sendMore again. On receipt, onData keeps fragments in m_early and passes each
 * in-order one to deliver, which rebuilds one record at a time for Io::deliver. resendDue and
 * sendAck run when the owner calls them, guided by ackDue and ackOverdue, and every datagram
 * leaves through Io::send.
 */
#include "udpwindow.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// A fragment is resent at once when this many later ones are acknowledged.
constexpr quint64 FastResendGap = 3;
// Acknowledge at least every this many fragments, else when the socket is drained.
constexpr int AckEvery = 16;

void dropped(const QString& why)
{
    qDebug().noquote() << "UdpConnection: dropped a datagram" << why;
}

} // namespace

UdpWindow::UdpWindow(Io io, int resendCeilingMs)
    : m_io(std::move(io))
    , m_resendCeilingMs(resendCeilingMs)
{
}

void UdpWindow::enqueue(const QByteArray& record)
{
    m_pending.push_back(record);
}

void UdpWindow::sendMore(Clock::time_point now)
{
    // Each pass makes one fragment; a record stays at the front of m_pending until m_pendingOffset
    // reaches its size, so cutting can pause mid-record when the window fills.
    while (m_inFlight.size() < static_cast<std::size_t>(UdpWire::Window) && !m_pending.empty()) {
        const QByteArray& record = m_pending.front();
        UdpWire::Message m;
        m.type = UdpWire::Data;
        m.token = m_token;
        m.seq = m_nextSeq++;
        m.total = static_cast<quint32>(record.size());
        m.offset = static_cast<quint32>(m_pendingOffset);
        m.payload = record.mid(m_pendingOffset, UdpWire::MaxFragmentPayload);
        OutFragment fragment;
        fragment.seq = m.seq;
        fragment.datagram = UdpWire::encode(m);
        // The encoded datagram is kept so a resend repeats the same bytes, sequence number
        // included.
        m_io.send(fragment.datagram);
        fragment.lastSent = now;
        m_inFlight.push_back(fragment);
        m_pendingOffset += m.payload.size();
        // recordCut hears a record's full size only once its last piece is cut.
        if (m_pendingOffset >= record.size()) {
            const qint64 bytes = record.size();
            m_pending.pop_front();
            m_pendingOffset = 0;
            m_io.recordCut(bytes);
        }
    }
}

void UdpWindow::onData(const UdpWire::Message& m)
{
    // Even a repeat makes an acknowledgement due, so a sender whose acknowledgement was lost hears
    // again.
    m_ackDue = true;
    ++m_arrivalsSinceAck;
    if (m.seq < m_expected || m_early.count(m.seq))
        return; // a repeat: only the acknowledgement was lost
    // The unsigned difference cannot wrap, since m.seq >= m_expected was just checked.
    if (m.seq - m_expected >= static_cast<quint64>(UdpWire::Window)) {
        dropped(QStringLiteral("- fragment %1 beyond the window at %2").arg(m.seq).arg(m_expected));
        return;
    }
    m_early.emplace(m.seq, InFragment{m.total, m.offset, m.payload});
    // Drains m_early upward from m_expected; a gap stops the loop and later fragments wait.
    for (auto it = m_early.find(m_expected); it != m_early.end(); it = m_early.find(m_expected)) {
        InFragment fragment = std::move(it->second);
        m_early.erase(it);
        // m_expected moves before delivery, so a fragment deliver discards is still acknowledged.
        ++m_expected;
        // False means the link ended: the loop stops and remaining fragments stay in m_early.
        if (!deliver(std::move(fragment)))
            return;
    }
}

bool UdpWindow::deliver(InFragment fragment)
{
    // A different total, or an offset not where the partial record ends, means part of a record
    // was lost; the partial record goes and this fragment may start a new one.
    if (m_assemblingTotal != 0
        && (fragment.total != m_assemblingTotal || fragment.offset != static_cast<quint32>(m_assembling.size()))) {
        qDebug() << "UdpConnection: fragment at" << fragment.offset << "does not continue a record at"
                 << m_assembling.size() << "of" << m_assemblingTotal << "bytes; record dropped";
        m_assembling.clear();
        m_assemblingTotal = 0;
    }
    if (m_assemblingTotal == 0) {
        // Only an offset-0 fragment starts a record; true lets the caller keep draining.
        if (fragment.offset != 0) {
            qDebug() << "UdpConnection: fragment at" << fragment.offset << "starts no record; dropped";
            return true;
        }
        m_assemblingTotal = fragment.total;
        // Capped at 1 MiB so a large claimed total does not allocate ahead of the bytes that
        // arrive.
        m_assembling.reserve(static_cast<int>(std::min<quint32>(fragment.total, 1024 * 1024)));
    }
    m_assembling.append(fragment.payload);
    if (static_cast<quint32>(m_assembling.size()) < m_assemblingTotal)
        return true;
    // State is reset before Io::deliver runs, so the next record starts clean whatever it does.
    const QByteArray record = m_assembling;
    m_assembling = QByteArray();
    m_assemblingTotal = 0;
    return m_io.deliver(record);
}

bool UdpWindow::ackOverdue() const
{
    return m_ackDue && m_arrivalsSinceAck >= AckEvery;
}

void UdpWindow::onAck(const UdpWire::Message& m, Clock::time_point now)
{
    // cumulative is the next fragment the receiver expects, so it may equal m_nextSeq but never
    // exceed it.
    if (m.cumulative > m_nextSeq) {
        dropped(QStringLiteral("- acknowledges fragment %1, never sent").arg(m.cumulative));
        return;
    }
    while (!m_inFlight.empty() && m_inFlight.front().seq < m.cumulative) {
        if (!m_inFlight.front().held)
            sampleRoundTrip(m_inFlight.front(), now);
        m_inFlight.pop_front();
    }
    if (!m_inFlight.empty()) {
        const quint64 first = m_inFlight.front().seq;
        quint64 highest = 0;
        bool any = false;
        // Bit b stands for fragment cumulative + 1 + b, as in sendAck: with cumulative 10, bit 1
        // is fragment 12.
        for (int bit = 0; bit < m.received.size() * 8; ++bit) {
            if (!(static_cast<quint8>(m.received.at(bit / 8)) & (1u << (bit % 8))))
                continue;
            const quint64 seq = m.cumulative + 1 + static_cast<quint64>(bit);
            if (seq >= m_nextSeq)
                break;
            if (seq < first)
                continue; // a late acknowledgement
            // m_inFlight holds consecutive sequence numbers from first, so seq - first is its
            // index.
            OutFragment& fragment = m_inFlight[static_cast<std::size_t>(seq - first)];
            if (!fragment.held)
                sampleRoundTrip(fragment, now);
            fragment.held = true;
            highest = seq;
            any = true;
        }
        if (any) {
            // Each unheld fragment at least FastResendGap below the highest held one is resent
            // once; fastResent blocks repeats until a timed resend clears it.
            for (OutFragment& fragment : m_inFlight) {
                if (fragment.seq + FastResendGap > highest)
                    break;
                if (!fragment.held && !fragment.fastResent) {
                    fragment.fastResent = true;
                    fragment.lastSent = now;
                    ++fragment.resends;
                    m_io.send(fragment.datagram);
                }
            }
        }
    }
    // Retired fragments free window room, so queued records continue at once.
    sendMore(now);
}

void UdpWindow::resendDue(Clock::time_point now)
{
    for (OutFragment& fragment : m_inFlight) {
        if (!fragment.held && now - fragment.lastSent >= resendTime(fragment)) {
            fragment.lastSent = now;
            fragment.fastResent = false;
            ++fragment.resends;
            m_io.send(fragment.datagram);
        }
    }
}

// Karn's rule: only a fragment sent once tells how long a round trip takes.
void UdpWindow::sampleRoundTrip(const OutFragment& fragment, Clock::time_point now)
{
    // An acknowledgement of a resent fragment could answer either copy, so it gives no sample.
    if (fragment.resends > 0)
        return;
    const double sample = std::chrono::duration<double, std::milli>(now - fragment.lastSent).count();
    // A first sample of 40 ms sets round trip 40, deviation 20; a next sample of 60 gives
    // deviation 0.75*20 + 0.25*20 = 20 and round trip 0.875*40 + 0.125*60 = 42.5.
    if (m_roundTrip < 0) {
        m_roundTrip = sample;
        m_roundTripDeviation = sample / 2;
    } else {
        m_roundTripDeviation = 0.75 * m_roundTripDeviation + 0.25 * std::abs(m_roundTrip - sample);
        m_roundTrip = 0.875 * m_roundTrip + 0.125 * sample;
    }
}

UdpWindow::Clock::duration UdpWindow::resendTime(const OutFragment& fragment) const
{
    const double ceiling = m_resendCeilingMs;
    // Before any sample the ceiling is used; after, round trip plus four deviations, at least
    // MinResendMs: 40 and 5 give 60 ms.
    double resend = m_roundTrip < 0 ? ceiling : std::max<double>(MinResendMs, m_roundTrip + 4 * m_roundTripDeviation);
    // A path that keeps losing, or has died, is not flooded: each repeat waits twice as long.
    for (int i = 0; i < fragment.resends && resend < ceiling; ++i)
        resend *= 2;
    // With two resends 60 ms doubles to 240, or the ceiling if that is lower.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(std::min(resend, ceiling)));
}

void UdpWindow::sendAck()
{
    UdpWire::Message m;
    m.type = UdpWire::Ack;
    m.token = m_token;
    m.cumulative = m_expected;
    // With m_expected 10 and fragments 12 and 15 held, bits 1 and 4 of byte 0 are set.
    QByteArray received(UdpWire::Window / 8, '\0');
    int used = 0;
    for (const auto& entry : m_early) {
        const quint64 bit = entry.first - m_expected - 1;
        // m_early is ordered, so the first entry past the bitmap ends the loop.
        if (bit >= static_cast<quint64>(received.size()) * 8)
            break;
        received[static_cast<int>(bit / 8)] = static_cast<char>(received.at(static_cast<int>(bit / 8)) | (1 << (bit % 8)));
        used = static_cast<int>(bit / 8) + 1;
    }
    // Trailing zero bytes go; with nothing held early the bitmap is empty.
    received.truncate(used);
    m.received = received;
    m_ackDue = false;
    m_arrivalsSinceAck = 0;
    m_io.send(UdpWire::encode(m));
}

void UdpWindow::clear()
{
    // Sequence numbers, m_expected and the round-trip estimate are left as they are.
    m_pending.clear();
    m_inFlight.clear();
    m_early.clear();
    m_assembling = QByteArray();
    m_assemblingTotal = 0;
}
