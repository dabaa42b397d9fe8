#ifndef UDPWINDOW_H
#define UDPWINDOW_H

#include "udpwire.h"

#include <QByteArray>

#include <chrono>
#include <deque>
#include <functional>
#include <map>

// The records of one established UDP link, both ways: cut into numbered
// fragments, sent within a window, acknowledged, resent, and put together
// again on the other side. It knows nothing of sockets, keys or the meeting
// point: what it sends goes through Io::send, what it puts together through
// Io::deliver, and the time is handed in, so a test can drive it alone.
//
// Up to UdpWire::Window fragments are unacknowledged at a time; the receiver
// keeps fragments up to a window ahead, acknowledges cumulatively plus a
// bitmap of what it holds beyond, and delivers in order, so only one record
// is ever reassembled. A fragment is sent again at once when three later
// ones are acknowledged before it, and when not acknowledged within the
// resend time: four round-trip deviations above the smoothed round trip
// (measured on fragments sent once), doubled on each repeat, never more
// than the ceiling.
//
// Not thread-safe: the link uses it on its strand only.
class UdpWindow
{
public:
    using Clock = std::chrono::steady_clock;

    struct Io
    {
        // One encoded datagram for the other end.
        std::function<void(const QByteArray& datagram)> send;
        // A whole record, in order; false stops the delivery (the link ended).
        std::function<bool(const QByteArray& record)> deliver;
        // A queued record has been cut into fragments whole: its bytes.
        std::function<void(qint64 bytes)> recordCut;
    };

    UdpWindow(Io io, int resendCeilingMs);

    // Fragments carry the pair's token.
    void setToken(quint64 token) { m_token = token; }
    void setResendCeiling(int ms) { m_resendCeilingMs = ms; }

    // Sending.
    void enqueue(const QByteArray& record);
    // Cuts queued records into fragments while the window has room.
    void sendMore(Clock::time_point now);
    void onAck(const UdpWire::Message& m, Clock::time_point now);
    // Resends each fragment whose resend time has passed by now.
    void resendDue(Clock::time_point now);
    int inFlight() const { return static_cast<int>(m_inFlight.size()); }
    // Fragments wait with a measured round trip: worth looking at finely.
    bool wantsFineTicks() const { return !m_inFlight.empty() && m_roundTrip >= 0; }

    // Receiving.
    void onData(const UdpWire::Message& m);
    bool ackDue() const { return m_ackDue; }
    // So many fragments came since the last acknowledgement that one is due
    // before the socket is drained.
    bool ackOverdue() const;
    void sendAck();

    // The link ended: everything queued, in flight and half received goes.
    void clear();

    static constexpr int MinResendMs = 10;

private:
    struct OutFragment
    {
        quint64 seq = 0;
        QByteArray datagram;
        Clock::time_point lastSent;
        int resends = 0;
        bool held = false;
        bool fastResent = false;
    };
    struct InFragment
    {
        quint32 total = 0;
        quint32 offset = 0;
        QByteArray payload;
    };

    bool deliver(InFragment fragment);
    void sampleRoundTrip(const OutFragment& fragment, Clock::time_point now);
    Clock::duration resendTime(const OutFragment& fragment) const;

    const Io m_io;
    int m_resendCeilingMs;
    quint64 m_token = 0;

    // Sending: records not yet cut, and fragments [front.seq, m_nextSeq) unacknowledged.
    std::deque<QByteArray> m_pending;
    int m_pendingOffset = 0;
    std::deque<OutFragment> m_inFlight;
    quint64 m_nextSeq = 0;
    // Smoothed round trip and its deviation, in ms; negative before the first sample.
    double m_roundTrip = -1;
    double m_roundTripDeviation = 0;

    // Receiving.
    quint64 m_expected = 0;
    std::map<quint64, InFragment> m_early;
    QByteArray m_assembling;
    quint32 m_assemblingTotal = 0;
    bool m_ackDue = false;
    int m_arrivalsSinceAck = 0;
};

#endif
