/*
 * Tests that a UdpWindow sender and receiver, joined by in-memory queues, deliver enqueued records
 * whole, in order and once while chosen data datagrams or the first acknowledgement are lost. Pair
 * owns both windows and both queues, and settle passes datagrams through UdpWire::decode until
 * nothing is pending, counting data datagrams and the most held in flight. The test enqueues
 * records, calls sendMore and settles, then runs timed resend rounds on a frozen clock stepped
 * past the ceiling. It finally checks the delivered records, datagram and round counts, the window
 * bound and the bytes reported through the sender's third callback.
 */
#include "udpwindow.h"

#include <QtTest>

#include <deque>
#include <memory>

namespace {

using Clock = UdpWindow::Clock;
// Resend ceiling given to both windows; the test steps its clock one millisecond past it so any
// pending resend becomes due within a single round.
constexpr int CeilingMs = 200;

// Two windows joined by an in-memory path that loses the data datagrams the
// row names (counted from 0 in the order they are sent, resends included)
// and, if asked, the first acknowledgement. Resends are asked for with the
// test's own times.
class Pair
{
public:
    QSet<int> loseData;
    bool loseFirstAck = false;
    QList<QByteArray> delivered;
    int dataSent = 0;
    int mostInFlight = 0;
    // Sum of the byte counts the sender hands to its third Io callback; the test expects it to
    // equal the total size of all records by the end.
    qint64 cut = 0;

    Pair()
        : sender(UdpWindow::Io{[this](const QByteArray& d) { toReceiver.push_back(d); },
                               [](const QByteArray&) { return true; }, [this](qint64 bytes) { cut += bytes; }},
                 CeilingMs)
        , receiver(UdpWindow::Io{[this](const QByteArray& d) { toSender.push_back(d); },
                                 [this](const QByteArray& record) {
                                     delivered << record;
                                     return true;
                                 },
                                 [](qint64) {}},
                   CeilingMs)
    {
        sender.setToken(7);
        receiver.setToken(7);
    }

    // Carries everything under way, acknowledging after each burst, until
    // the path is quiet.
    void settle(Clock::time_point now)
    {
        while (!toReceiver.empty() || !toSender.empty() || receiver.ackDue()) {
            while (!toReceiver.empty()) {
                const UdpWire::Message m = decode(toReceiver.front());
                toReceiver.pop_front();
                // dataSent advances even for a lost datagram, so the indices in loseData count
                // every data datagram sent, resends included.
                if (!loseData.contains(dataSent++))
                    receiver.onData(m);
                // An overdue acknowledgement goes out in the middle of a burst instead of waiting
                // for the burst to end.
                if (receiver.ackOverdue())
                    receiver.sendAck();
            }
            if (receiver.ackDue())
                receiver.sendAck();
            while (!toSender.empty()) {
                const UdpWire::Message m = decode(toSender.front());
                toSender.pop_front();
                if (loseFirstAck) {
                    loseFirstAck = false;
                    continue;
                }
                // onAck may put new or repeated data into toReceiver, which keeps the outer loop
                // running.
                sender.onAck(m, now);
            }
            // Sampled once per pass of the outer loop, after that pass's acknowledgements have
            // been taken.
            mostInFlight = qMax(mostInFlight, sender.inFlight());
        }
    }

    UdpWindow sender;
    UdpWindow receiver;

private:
    static UdpWire::Message decode(const QByteArray& datagram)
    {
        UdpWire::Message m;
        QString error;
        // A datagram that fails to decode ends the whole test run through qFatal.
        if (!UdpWire::decode(datagram, &m, &error))
            qFatal("undecodable datagram: %s", qPrintable(error));
        return m;
    }

    std::deque<QByteArray> toReceiver;
    std::deque<QByteArray> toSender;
};

QByteArray recordOf(int size, char fill)
{
    QByteArray r(size, fill);
    // Every 97th byte holds its own index, so shifted or swapped fragments make the record compare
    // unequal; for example, byte 97 holds char(97).
    for (int i = 0; i < size; i += 97)
        r[i] = char(i);
    return r;
}

} // namespace

class TestUdpWindow : public QObject
{
    Q_OBJECT

private slots:
    void deliversInOrderOnce_data();
    void deliversInOrderOnce();
};

void TestUdpWindow::deliversInOrderOnce_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<int>>("lose");     // data datagrams lost, by send order
    QTest::addColumn<bool>("loseFirstAck");
    QTest::addColumn<int>("timedResends");    // resend rounds needed
    QTest::addColumn<int>("dataDatagrams");   // sent in all, resends included

    const int piece = UdpWire::MaxFragmentPayload;
    const int window = UdpWire::Window;
    QTest::newRow("one small record") << QList<int>{10} << QList<int>{} << false << 0 << 1;
    QTest::newRow("a record of five fragments") << QList<int>{5 * piece} << QList<int>{} << false << 0 << 5;
    // Five datagrams are 2 + 1 + 2 fragments, so each record is split into fragments of its own.
    QTest::newRow("records back to back") << QList<int>{piece + 1, 3, 2 * piece} << QList<int>{} << false << 0 << 5;
    QTest::newRow("first of five lost: resent at once, three later ones acknowledged")
        << QList<int>{5 * piece} << QList<int>{0} << false << 0 << 6;
    QTest::newRow("last of five lost: resent when its time has passed")
        << QList<int>{5 * piece} << QList<int>{4} << false << 1 << 6;
    QTest::newRow("lost twice: resent until it arrives")
        << QList<int>{piece} << QList<int>{0, 1} << false << 2 << 3;
    // The sender resends after one timed round and the receiver sees the repeat, yet delivered
    // must still hold a single copy.
    QTest::newRow("acknowledgement lost: the repeat is delivered once")
        << QList<int>{10} << QList<int>{} << true << 1 << 2;
    QTest::newRow("more fragments than the window")
        << QList<int>{(2 * window + 3) * piece} << QList<int>{} << false << 0 << 2 * window + 3;
}

void TestUdpWindow::deliversInOrderOnce()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, lose);
    QFETCH(bool, loseFirstAck);
    QFETCH(int, timedResends);
    QFETCH(int, dataDatagrams);

    Pair pair;
    pair.loseData = QSet<int>(lose.begin(), lose.end());
    pair.loseFirstAck = loseFirstAck;
    QList<QByteArray> records;
    qint64 bytes = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        records << recordOf(sizes.at(i), char('a' + i));
        bytes += sizes.at(i);
        pair.sender.enqueue(records.last());
    }
    Clock::time_point now = Clock::now();
    pair.sender.sendMore(now);
    pair.settle(now);

    int rounds = 0;
    // The limit of ten rounds ends the loop if the sender never empties its window.
    while (pair.sender.inFlight() > 0 && rounds < 10) {
        // At the time of the last sending nothing is due again.
        const int sent = pair.dataSent;
        // Same time as the last sending, so the comparison below fails if anything is resent
        // early.
        pair.sender.resendDue(now);
        pair.settle(now);
        QCOMPARE(pair.dataSent, sent);
        // The resend time never passes the ceiling.
        now += std::chrono::milliseconds(CeilingMs + 1);
        pair.sender.resendDue(now);
        pair.settle(now);
        ++rounds;
    }
    QCOMPARE(rounds, timedResends);
    QCOMPARE(pair.delivered, records);
    QCOMPARE(pair.dataSent, dataDatagrams);
    QVERIFY(pair.mostInFlight <= UdpWire::Window);
    QCOMPARE(pair.cut, bytes);
}

QTEST_MAIN(TestUdpWindow)
#include "tst_udpwindow.moc"
