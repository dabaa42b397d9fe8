/*
 * Runs TcpConnection links end to end over loopback, using one io thread, one UdpTower strand
 * shared by every link, and one TcpAcceptor. The acceptor wraps each accepted link in a Peer whose
 * small command service (serve) runs directly on the io thread. Test-side links come from newLink
 * and connectedLink and are deleted in cleanup. Accepted Peers are kept in m_accepted under a
 * mutex, because the accept handler runs on io while tests read the list from the test thread.
 * Tests drive traffic with sendCommand, getCommand and pushCommand, and watch announcements
 * through Recorder, whose slots run on the test thread. Raw QTcpSocket clients feed malformed
 * bytes. flushIo waits for the strand, and cleanup restores timeouts and caps after each test.
 */
#include "ioservicethread.h"
#include "linklimits.h"
#include "mondreltimeouts.h"
#include "mtcpsocket.h"
#include "mtkconfig.h"
#include "tcpacceptor.h"
#include "tcpconnection.h"
#include "testmessages.h"
#include "udptower.h"
#include "vcryptography.h"

#include <boost/asio/post.hpp>

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>
#include <QtCrypto>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>

namespace {

// Field names that serve and the assertions read; replies are matched to requests by the ID field.
const QString IdKey = QStringLiteral("ID");
const QString CommandKey = QStringLiteral("command");

MtkConfig request(const QString& command)
{
    // SetID gives each request a fresh ID, so replies and pushed records can be told apart across
    // requests.
    MtkConfig record;
    record.SetID();
    record.sv(CommandKey, command);
    return record;
}

// A raw frame as the link writes it: big-endian length of type and payload, type, payload.
QByteArray frame(quint32 length, quint8 type, const QByteArray& payload)
{
    // The length counts the type byte plus the payload. For payload "abc" the length is 4, giving
    // 00 00 00 04, then the type byte, then "abc".
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(length, out.data());
    out.append(static_cast<char>(type));
    out.append(payload);
    return out;
}

// The +1 accounts for the type byte. Callers that need a length that does not match the payload
// use the three-argument overload instead.
QByteArray frame(quint8 type, const QByteArray& payload)
{
    return frame(static_cast<quint32>(payload.size()) + 1, type, payload);
}

} // namespace

// Collects what a link announces, on the test thread (queued from io).
class Recorder : public QObject
{
    Q_OBJECT

public:
    // Touched only by the slots and by test code. Signals emitted on the io thread reach this
    // test-thread object through queued delivery, so no lock is needed, but events must be
    // processed (QTRY or flushIo) before reading.
    QList<QPair<QString, QString>> commands;
    int ended = 0;

    void listenTo(MondrelConnection* link, bool announcements = true)
    {
        // With announcements off, only the end of the link is recorded.
        if (announcements)
            connect(link, &MondrelConnection::signalCommandReceived, this, &Recorder::onCommand);
        connect(link, &MondrelConnection::signalConnectionEnded, this, &Recorder::onEnded);
    }

    QStringList ids() const
    {
        // IDs in the order they were announced.
        QStringList out;
        for (const auto& c : commands)
            out << c.first;
        return out;
    }

public slots:
    void onCommand(QString id, QString command) { commands.append(qMakePair(id, command)); }
    void onEnded() { ++ended; }
};

// One accepted link and the little service the test runs on it, on the io
// thread: "echo" answers, "hold" keeps the request, "release" answers the
// held ones and then itself, "push" sends "count" records of "size" bytes
// (IDs: the request's + "-1", "-2", ...) and then answers, "bulk" counts,
// "close" disconnects from inside the slot.
struct Peer
{
    // Shares ownership of the link with whatever the acceptor hands out.
    QSharedPointer<TcpConnection> link;
    // Both counters are atomic because serve and the end slot increment them on the io thread
    // while tests read them on the test thread.
    std::atomic<int> ended{0};
    std::atomic<int> bulk{0};
    // Guards held, which serve changes on the io thread and heldCount reads elsewhere.
    QMutex lock;
    QList<MtkConfig> held;

    int heldCount()
    {
        QMutexLocker locker(&lock);
        return held.size();
    }
};

class TestTcpConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void connectChecksKey_data();
    void connectChecksKey();
    void requestAndReply_data();
    void requestAndReply();
    void lateReplyIsNotTheNextReply();
    void concurrentRequestsGetTheirOwnReplies();
    void getCommand_data();
    void getCommand();
    void earlyRecordsAnnouncedWhenReceiverConnects();
    void receiverConnectingMidStreamHearsEachRecordOnce();
    void inboxLimits_data();
    void inboxLimits();
    void droppedLinkSeenOnceAtEachEnd_data();
    void droppedLinkSeenOnceAtEachEnd();
    void heartBeatClosesSilentPeer_data();
    void heartBeatClosesSilentPeer();
    void badInputClosesOnlyThatLink_data();
    void badInputClosesOnlyThatLink();
    void largeRecords_data();
    void largeRecords();
    void unverifiedLinksAreCapped();
    void blockingCallsOnIoThreadFail();
    void destroyedWhileBusy();

private:
    static void serve(const std::weak_ptr<Peer>& weakPeer, const QString& id, const QString& command);
    static void answer(TcpConnection* link, const MtkConfig& request);
    void attach(const std::shared_ptr<Peer>& peer);
    TcpAcceptor::Handler keepAccepted();

    TcpConnection* newLink();
    TcpConnection* connectedLink();
    std::shared_ptr<Peer> acceptedPeer(int index);
    int acceptedCount();
    void flushIo();

    // A loopback address derived from the executable's name, with per-link ports chosen by the OS.
    QString m_address;
    QByteArray m_private;
    // The acceptor's key pair. m_otherPublic is a well-formed key that does not match it.
    QByteArray m_public;
    QByteArray m_otherPrivate;
    QByteArray m_otherPublic;

    // Destroyed in the order shown in cleanupTestCase: acceptor, then tower, then io.
    std::unique_ptr<IoServiceThread> m_io;
    std::unique_ptr<UdpTower> m_tower;
    std::unique_ptr<TcpAcceptor> m_acceptor;

    QMutex m_acceptedLock;
    QList<std::shared_ptr<Peer>> m_accepted;
    // Test-side links owned here and deleted in cleanup. Tests that delete a link themselves must
    // remove it first.
    QList<TcpConnection*> m_links;
};

void TestTcpConnection::initTestCase()
{
    keepThreadDebugOutOfTestLog();
    QVERIFY(VCryptography::isAvailable());
    QVERIFY(VCryptography::GenerateKeyPair(&m_private, &m_public));
    QVERIFY(VCryptography::GenerateKeyPair(&m_otherPrivate, &m_otherPublic));

    // An address of our own, so test executables run side by side.
    m_address = QStringLiteral("127.0.0.%1").arg(20 + qHash(QStringLiteral("tst_tcpconnection")) % 200);
    m_io.reset(new IoServiceThread);
    m_tower.reset(new UdpTower(m_io->io()));
    // The acceptor and every link use the tower's strand, which lets flushIo order a marker after
    // all of their queued work.
    m_acceptor.reset(new TcpAcceptor(m_io->io(), m_tower->getStrand()));
    m_acceptor->setKeys(m_private, m_public);
    m_acceptor->setHandler(keepAccepted());
    // Port 0 lets the system pick a free port, which serverPort reads back.
    QVERIFY(m_acceptor->listen(m_address, 0));
    QVERIFY(m_acceptor->serverPort() != 0);
}

void TestTcpConnection::cleanup()
{
    // Deleting test-side links first closes them while the accepting ends still exist to see it.
    qDeleteAll(m_links);
    m_links.clear();
    QList<std::shared_ptr<Peer>> accepted;
    {
        QMutexLocker locker(&m_acceptedLock);
        // The Peers are moved out under the lock and released after it. Destroying a Peer and its
        // link therefore never happens while m_acceptedLock is held, a lock the accept handler
        // also takes.
        accepted.swap(m_accepted);
    }
    accepted.clear();
    // Restores the default timeouts and unverified-link caps that individual tests lower.
    MondrelTimeouts::set(MondrelTimeouts());
    m_acceptor->setUnverifiedCaps(64, 256);
}

void TestTcpConnection::cleanupTestCase()
{
    // The acceptor stops first, so no accept handler starts during the flush. The strand and io
    // thread that links depend on go last.
    m_acceptor.reset();
    flushIo();
    m_tower.reset();
    m_io.reset();
}

TcpAcceptor::Handler TestTcpConnection::keepAccepted()
{
    // Runs on the io thread for each accepted link. attach happens before the Peer is published,
    // so serving is in place by the time a test can find it.
    return [this](const QSharedPointer<TcpConnection>& link) {
        auto peer = std::make_shared<Peer>();
        peer->link = link;
        attach(peer);
        QMutexLocker locker(&m_acceptedLock);
        m_accepted.append(peer);
    };
}

void TestTcpConnection::answer(TcpConnection* link, const MtkConfig& request)
{
    // A copy of the request, so the reply keeps its ID, command and any other fields such as "tag"
    // or "data".
    MtkConfig reply = request;
    reply.sv(QStringLiteral("reply"), QStringLiteral("yes"));
    reply.SetResult(true);
    link->pushCommand(reply);
}

void TestTcpConnection::serve(const std::weak_ptr<Peer>& weakPeer, const QString& id, const QString& command)
{
    // The slot holds only a weak pointer, so the connection does not keep a Peer alive after
    // cleanup drops it; a late record is then ignored.
    std::shared_ptr<Peer> peer = weakPeer.lock();
    if (!peer)
        return;
    TcpConnection* link = peer->link.data();
    // Announced records are held, so this answers at once, on the io thread too.
    const MtkConfig record = link->getCommand(id, 0);
    if (record.size() == 0)
        return;
    if (command == QLatin1String("echo")) {
        answer(link, record);
    } else if (command == QLatin1String("hold")) {
        QMutexLocker locker(&peer->lock);
        peer->held.append(record);
    } else if (command == QLatin1String("release")) {
        // The held list is swapped out under the lock and answered outside it. Held requests are
        // answered before this one, so their late replies reach the opener ahead of the release
        // reply, which lateReplyIsNotTheNextReply relies on.
        QList<MtkConfig> held;
        {
            QMutexLocker locker(&peer->lock);
            held.swap(peer->held);
        }
        for (const MtkConfig& late : held)
            answer(link, late);
        answer(link, record);
    } else if (command == QLatin1String("push")) {
        const int count = record.gv(QStringLiteral("count")).toInt();
        const int size = record.gv(QStringLiteral("size")).toInt();
        // Pushed records get IDs id-1 to id-count. The answer is sent after all of them, so at the
        // opener the reply always follows the pushed records.
        for (int i = 1; i <= count; ++i) {
            MtkConfig pushed;
            pushed.sv(IdKey, id + QLatin1Char('-') + QString::number(i));
            pushed.sv(CommandKey, QStringLiteral("pushed"));
            // A size of 0 adds no data field.
            if (size > 0)
                pushed.SetValue(QStringLiteral("data"), QByteArray(size, 'p'));
            link->pushCommand(pushed);
        }
        answer(link, record);
    } else if (command == QLatin1String("verify")) {
        // What a login or a signed challenge does for the accepting side.
        link->setPeerVerified();
        answer(link, record);
    } else if (command == QLatin1String("bulk")) {
        // Counted only, never answered. destroyedWhileBusy compares this count with the number
        // pushed.
        ++peer->bulk;
    } else if (command == QLatin1String("close")) {
        // Disconnects from inside the announcement slot, on the io thread.
        link->disconnectFromHost();
    }
}

void TestTcpConnection::attach(const std::shared_ptr<Peer>& peer)
{
    std::weak_ptr<Peer> weak = peer;
    TcpConnection* link = peer->link.data();
    // A direct connection makes serve run on the io thread that emits the signal, with no event
    // loop needed there. Using link as the context drops the connection when the link goes away.
    connect(link, &MondrelConnection::signalCommandReceived, link,
            [weak](QString id, QString command) { serve(weak, id, command); }, Qt::DirectConnection);
    connect(link, &MondrelConnection::signalConnectionEnded, link,
            [weak] {
                if (auto p = weak.lock())
                    ++p->ended;
            },
            Qt::DirectConnection);
}

TcpConnection* TestTcpConnection::newLink()
{
    // Not connected yet; m_links owns it until cleanup.
    auto link = new TcpConnection(m_io->io(), m_tower->getStrand());
    m_links.append(link);
    return link;
}

TcpConnection* TestTcpConnection::connectedLink()
{
    TcpConnection* link = newLink();
    // The acceptor's public key is passed for the key check. On failure the caller gets nullptr
    // and checks it with QVERIFY.
    if (!link->connectToHost(m_address, QString::number(m_acceptor->serverPort()), m_public))
        return nullptr;
    return link;
}

int TestTcpConnection::acceptedCount()
{
    QMutexLocker locker(&m_acceptedLock);
    return m_accepted.size();
}

std::shared_ptr<Peer> TestTcpConnection::acceptedPeer(int index)
{
    QMutexLocker locker(&m_acceptedLock);
    // An index not yet accepted gives an empty pointer. Callers first wait until acceptedCount has
    // reached the index.
    return index < m_accepted.size() ? m_accepted.at(index) : std::shared_ptr<Peer>();
}

// Everything queued on the strand so far has run, and its queued signals are delivered.
void TestTcpConnection::flushIo()
{
    // The promise is fulfilled by a task on the strand. Since the strand runs tasks in order,
    // every earlier task has finished once the future is ready. processEvents then delivers the
    // queued signals those tasks emitted to test-thread objects.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    boost::asio::post(m_tower->getStrand(), [done] { done->set_value(); });
    // QVERIFY here returns only from flushIo. The failure is still recorded, but the calling test
    // carries on.
    QVERIFY(ran.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- key check

enum class Far { OurAcceptor, AcceptorWithoutKeys, NobodyListening, SilentListener };
Q_DECLARE_METATYPE(Far)

void TestTcpConnection::connectChecksKey_data()
{
    QTest::addColumn<Far>("far");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("expected");

    // Only the right key against the keyed acceptor gives a connected link. Every other row must
    // fail.
    QTest::newRow("right key") << Far::OurAcceptor << m_public << true;
    QTest::newRow("wrong key") << Far::OurAcceptor << m_otherPublic << false;
    QTest::newRow("not a key") << Far::OurAcceptor << QByteArray("-----BEGIN PUBLIC KEY-----\nAAAA\n") << false;
    QTest::newRow("empty key") << Far::OurAcceptor << QByteArray() << false;
    QTest::newRow("acceptor without keys") << Far::AcceptorWithoutKeys << m_public << false;
    QTest::newRow("nobody listening") << Far::NobodyListening << m_public << false;
    QTest::newRow("listener never answers") << Far::SilentListener << m_public << false;
}

void TestTcpConnection::connectChecksKey()
{
    QFETCH(Far, far);
    QFETCH(QByteArray, key);
    QFETCH(bool, expected);

    // Only the listener that never answers waits out the limit; a loaded
    // machine may take longer than that for a key check that succeeds.
    MondrelTimeouts timeouts;
    // Only the silent listener waits out the connect limit, so 500 ms keeps that row short without
    // risking the rows that succeed.
    if (far == Far::SilentListener)
        timeouts.connect = 500;
    MondrelTimeouts::set(timeouts);

    quint16 port = m_acceptor->serverPort();
    // keyless and silent live only for this row and are closed when the function returns.
    std::unique_ptr<TcpAcceptor> keyless;
    QTcpServer silent;
    switch (far) {
    case Far::OurAcceptor:
        break;
    case Far::AcceptorWithoutKeys:
        keyless.reset(new TcpAcceptor(m_io->io(), m_tower->getStrand()));
        keyless->setHandler(keepAccepted());
        QVERIFY(keyless->listen(m_address, 0));
        port = keyless->serverPort();
        break;
    case Far::NobodyListening:
        // Listening and closing at once yields a port on which nobody listens, so the connection
        // is refused.
        QVERIFY(silent.listen(QHostAddress(m_address)));
        port = silent.serverPort();
        silent.close();
        break;
    case Far::SilentListener:
        // This listener accepts TCP but never speaks, so the key check can only end at the connect
        // timeout.
        QVERIFY(silent.listen(QHostAddress(m_address)));
        port = silent.serverPort();
        break;
    }

    // The accepted count before connecting is the index of the Peer this row creates.
    const int acceptedBefore = acceptedCount();
    TcpConnection* link = newLink();
    Recorder recorder;
    recorder.listenTo(link);
    QCOMPARE(link->connectToHost(m_address, QString::number(port), key), expected);
    QCOMPARE(link->isConnected(), expected);

    if (expected) {
        // A link is opened once only.
        QVERIFY(!link->connectToHost(m_address, QString::number(port), key));
        QVERIFY(link->isConnected());
        MtkConfig ping = request(QStringLiteral("echo"));
        QCOMPARE(link->sendCommand(ping, 10000).gv(IdKey), ping.gv(IdKey));
        // The accepting side has not seen an end.
        QCOMPARE(acceptedPeer(acceptedBefore)->ended.load(), 0);
    } else {
        // A refused link is closed at both ends; it never counted as up here.
        QVERIFY(link->sendCommand(request(QStringLiteral("echo")), 10000).size() == 0);
        // The accepting side is checked only in these rows. It must have accepted the link and
        // then closed it.
        if ((far == Far::OurAcceptor && !key.isEmpty()) || far == Far::AcceptorWithoutKeys) {
            QTRY_COMPARE(acceptedCount(), acceptedBefore + 1);
            QTRY_COMPARE(acceptedPeer(acceptedBefore)->ended.load(), 1);
            QVERIFY(!acceptedPeer(acceptedBefore)->link->isConnected());
        }
        // After the flush, a failed connect must not have emitted the end signal on this side.
        flushIo();
        QCOMPARE(recorder.ended, 0);
    }
}

// ---------------------------------------------------------------- requests

void TestTcpConnection::requestAndReply_data()
{
    QTest::addColumn<bool>("openerAsks");
    QTest::addColumn<bool>("withId");

    QTest::newRow("opener asks") << true << true;
    QTest::newRow("acceptor asks") << false << true;
    QTest::newRow("request without ID") << true << false;
}

void TestTcpConnection::requestAndReply()
{
    QFETCH(bool, openerAsks);
    QFETCH(bool, withId);

    const int index = acceptedCount();
    TcpConnection* opener = connectedLink();
    QVERIFY(opener);
    QTRY_COMPARE(acceptedCount(), index + 1);
    std::shared_ptr<Peer> accepted = acceptedPeer(index);

    // The opener serves too, so either side can ask.
    auto openerPeer = std::make_shared<Peer>();
    // The no-op deleter stops openerPeer from deleting a link that m_links owns.
    openerPeer->link = QSharedPointer<TcpConnection>(opener, [](TcpConnection*) {});
    TcpConnection* asking = opener;
    TcpConnection* other = accepted->link.data();
    // When the acceptor asks, the opener also needs the serve slot to answer echo, and the roles
    // are swapped.
    if (!openerAsks) {
        attach(openerPeer);
        std::swap(asking, other);
    }
    Recorder recorder;
    recorder.listenTo(asking);

    MtkConfig question;
    question.sv(CommandKey, QStringLiteral("echo"));
    // The non-ASCII text checks that string fields round-trip through the record encoding.
    question.sv(QStringLiteral("text"), QStringLiteral("gr\u00fc\u00dfe"));
    if (withId)
        question.SetID();
    const MtkConfig reply = asking->sendCommand(question, 10000);
    QVERIFY(reply.size() > 0);
    QVERIFY(reply.checkResult());
    QCOMPARE(reply.gv(QStringLiteral("reply")), QStringLiteral("yes"));
    QCOMPARE(reply.gv(QStringLiteral("text")), QStringLiteral("gr\u00fc\u00dfe"));
    if (withId)
        QCOMPARE(reply.gv(IdKey), question.gv(IdKey));
    else
        QVERIFY(!reply.gv(IdKey).isEmpty());

    // The claimed reply is neither held nor announced: the first announcement
    // to arrive is the marker pushed after it.
    QCOMPARE(asking->getCommand(reply.gv(IdKey), 0).size(), 0);
    MtkConfig marker = request(QStringLiteral("marker"));
    // The other side pushes a marker after the reply. If it is the first announcement, the reply
    // was never announced.
    other->pushCommand(marker);
    QTRY_COMPARE(recorder.commands.size(), 1);
    QCOMPARE(recorder.commands.first(), qMakePair(marker.gv(IdKey), QStringLiteral("marker")));
    // Traffic on the link has set its last-activity time.
    QVERIFY(other->getLastActiveSocketTime().isValid());
}

void TestTcpConnection::lateReplyIsNotTheNextReply()
{
    TcpConnection* link = connectedLink();
    QVERIFY(link);
    Recorder recorder;
    recorder.listenTo(link);

    // Nothing answers "hold" until "release" comes, so this one times out.
    const MtkConfig first = request(QStringLiteral("hold"));
    // Nothing answers "hold" until "release" comes, so this call gives up after 200 ms while the
    // peer keeps the request.
    QCOMPARE(link->sendCommand(first, 200).size(), 0);

    // The late reply to the first request arrives while the second waits.
    const MtkConfig second = request(QStringLiteral("release"));
    // The peer answers the held request first, so a late reply arrives while this call waits. It
    // must not be taken as this call's reply.
    const MtkConfig reply = link->sendCommand(second, 10000);
    QCOMPARE(reply.gv(IdKey), second.gv(IdKey));
    QCOMPARE(reply.gv(CommandKey), QStringLiteral("release"));

    // The late one is an ordinary record now: announced and held.
    QTRY_COMPARE(recorder.ids(), QStringList{first.gv(IdKey)});
    const MtkConfig late = link->getCommand(first.gv(IdKey), 0);
    QCOMPARE(late.gv(CommandKey), QStringLiteral("hold"));
    QCOMPARE(late.gv(QStringLiteral("reply")), QStringLiteral("yes"));
}

void TestTcpConnection::concurrentRequestsGetTheirOwnReplies()
{
    TcpConnection* link = connectedLink();
    QVERIFY(link);
    // Eight threads send 50 echoes each, 400 in total, over one link. Each reply must carry its
    // own ID and tag, so a reply handed to the wrong waiter lowers a count below 50.
    constexpr int Threads = 8;
    constexpr int Requests = 50;
    QList<QFuture<int>> workers;
    for (int t = 0; t < Threads; ++t) {
        workers << QtConcurrent::run([link, t] {
            int good = 0;
            for (int i = 0; i < Requests; ++i) {
                MtkConfig question = request(QStringLiteral("echo"));
                const QString tag = QStringLiteral("%1/%2").arg(t).arg(i);
                question.sv(QStringLiteral("tag"), tag);
                const MtkConfig reply = link->sendCommand(question, 10000);
                if (reply.gv(IdKey) == question.gv(IdKey) && reply.gv(QStringLiteral("tag")) == tag)
                    ++good;
            }
            return good;
        });
    }
    for (QFuture<int>& worker : workers)
        QCOMPARE(worker.result(), Requests);
}

enum class Taking { Held, Late, Never };
Q_DECLARE_METATYPE(Taking)

void TestTcpConnection::getCommand_data()
{
    QTest::addColumn<Taking>("taking");
    QTest::newRow("held") << Taking::Held;
    QTest::newRow("arrives while waiting") << Taking::Late;
    QTest::newRow("never arrives") << Taking::Never;
}

void TestTcpConnection::getCommand()
{
    QFETCH(Taking, taking);
    TcpConnection* link = connectedLink();
    QVERIFY(link);
    Recorder recorder;
    recorder.listenTo(link);

    MtkConfig push = request(QStringLiteral("push"));
    push.sv(QStringLiteral("count"), QStringLiteral("1"));
    // serve names the single pushed record after the request's ID with "-1".
    const QString wanted = push.gv(IdKey) + QStringLiteral("-1");

    switch (taking) {
    case Taking::Held: {
        QVERIFY(link->sendCommand(push, 10000).size() > 0);
        QTRY_COMPARE(recorder.ids(), QStringList{wanted});
        QCOMPARE(link->getCommand(wanted, 0).gv(CommandKey), QStringLiteral("pushed"));
        // Taken once only.
        QCOMPARE(link->getCommand(wanted, 0).size(), 0);
        break;
    }
    case Taking::Late: {
        QFuture<MtkConfig> waiting = QtConcurrent::run([link, wanted] { return link->getCommand(wanted, 10000); });
        // The record is asked for only once the waiter is in place, so it is
        // claimed on arrival: never held, never announced.
        QTRY_COMPARE(link->waitingCallers(), 1);
        // pushCommand does not wait for the reply to push, so that reply is unclaimed and becomes
        // the only announcement.
        link->pushCommand(push);
        const MtkConfig got = waiting.result();
        QCOMPARE(got.gv(IdKey), wanted);
        QCOMPARE(got.gv(CommandKey), QStringLiteral("pushed"));
        QCOMPARE(link->getCommand(wanted, 0).size(), 0);
        QCOMPARE(link->waitingCallers(), 0);
        // The unclaimed reply to "push" comes after the pushed record and is
        // the only announcement.
        QTRY_COMPARE(recorder.ids(), QStringList{push.gv(IdKey)});
        break;
    }
    case Taking::Never:
        QCOMPARE(link->getCommand(wanted, 100).size(), 0);
        // An empty ID returns an empty record.
        QCOMPARE(link->getCommand(QString(), 0).size(), 0);
        break;
    }
}

void TestTcpConnection::earlyRecordsAnnouncedWhenReceiverConnects()
{
    TcpConnection* link = connectedLink();
    QVERIFY(link);

    // Three records arrive while nobody listens; the reply comes after them.
    MtkConfig push = request(QStringLiteral("push"));
    push.sv(QStringLiteral("count"), QStringLiteral("3"));
    QVERIFY(link->sendCommand(push, 10000).size() > 0);
    const QString id = push.gv(IdKey);
    // Taken before anyone listened: not announced later.
    QCOMPARE(link->getCommand(id + QStringLiteral("-2"), 0).gv(CommandKey), QStringLiteral("pushed"));

    Recorder first;
    first.listenTo(link);
    // When the first receiver connects, the records held earlier are announced: -1 and -3 but not
    // the taken -2. The reply to push was claimed by sendCommand and is not announced.
    QTRY_COMPARE(first.commands.size(), 2);
    QCOMPARE(first.commands.at(0), qMakePair(id + QStringLiteral("-1"), QStringLiteral("pushed")));
    QCOMPARE(first.commands.at(1), qMakePair(id + QStringLiteral("-3"), QStringLiteral("pushed")));

    // A second receiver does not bring them again; both hear what comes next.
    Recorder second;
    second.listenTo(link);
    MtkConfig more = request(QStringLiteral("push"));
    more.sv(QStringLiteral("count"), QStringLiteral("1"));
    QVERIFY(link->sendCommand(more, 10000).size() > 0);
    const QString next = more.gv(IdKey) + QStringLiteral("-1");
    QTRY_COMPARE(second.ids(), QStringList{next});
    QTRY_COMPARE(first.commands.size(), 3);
    QCOMPARE(first.commands.at(2).first, next);
    // Flushing before the final count catches a late duplicate announcement to the second
    // receiver.
    flushIo();
    QCOMPARE(second.commands.size(), 1);
    // Announced records stay held for the taking.
    QCOMPARE(link->getCommand(id + QStringLiteral("-1"), 0).gv(IdKey), id + QStringLiteral("-1"));
}

void TestTcpConnection::receiverConnectingMidStreamHearsEachRecordOnce()
{
    constexpr int Count = 500;
    TcpConnection* link = connectedLink();
    QVERIFY(link);
    MtkConfig push = request(QStringLiteral("push"));
    push.sv(QStringLiteral("count"), QString::number(Count));
    link->pushCommand(push);
    // Once the first is in, the others are streaming: connect among them.
    QCOMPARE(link->getCommand(push.gv(IdKey) + QStringLiteral("-1"), 10000).gv(CommandKey), QStringLiteral("pushed"));
    Recorder recorder;
    recorder.listenTo(link);
    // 499 pushed records plus the reply to push make 500 announcements.
    QTRY_COMPARE(recorder.commands.size(), Count);
    // Each once, and in the order they came; the reply to "push" came last.
    QStringList expected;
    for (int i = 2; i <= Count; ++i)
        expected << push.gv(IdKey) + QLatin1Char('-') + QString::number(i);
    expected << push.gv(IdKey);
    QCOMPARE(recorder.ids(), expected);
    // Recounting after a flush catches a record announced twice.
    flushIo();
    QCOMPARE(recorder.commands.size(), Count);
}

void TestTcpConnection::inboxLimits_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expiryMs");

    // The row names give the limits. Five records of 15 MiB come to 75 MiB, above 64 MiB.
    QTest::newRow("more than 1000 records") << 1001 << 0 << 60000;
    QTest::newRow("more than 64 MiB") << 5 << 15 * 1024 * 1024 << 60000;
    QTest::newRow("not taken in time") << 3 << 0 << 200;
}

void TestTcpConnection::inboxLimits()
{
    QFETCH(int, count);
    QFETCH(int, size);
    QFETCH(int, expiryMs);
    MondrelTimeouts timeouts;
    timeouts.inboxExpiry = expiryMs;
    MondrelTimeouts::set(timeouts);

    TcpConnection* link = connectedLink();
    QVERIFY(link);
    MtkConfig push = request(QStringLiteral("push"));
    push.sv(QStringLiteral("count"), QString::number(count));
    push.sv(QStringLiteral("size"), QString::number(size));
    // A longer timeout covers the 75 MiB row.
    QVERIFY(link->sendCommand(push, 30000).size() > 0);
    const QString id = push.gv(IdKey) + QLatin1Char('-');

    if (expiryMs < 60000) {
        // Waiting twice the expiry, 400 ms for the 200 ms row, lets every held record expire.
        QTest::qWait(2 * expiryMs);
        for (int i = 1; i <= count; ++i)
            QCOMPARE(link->getCommand(id + QString::number(i), 0).size(), 0);
        return;
    }
    // The oldest went first; the rest are there.
    QCOMPARE(link->getCommand(id + QStringLiteral("1"), 0).size(), 0);
    QCOMPARE(link->getCommand(id + QStringLiteral("2"), 0).gv(CommandKey), QStringLiteral("pushed"));
    const MtkConfig last = link->getCommand(id + QString::number(count), 0);
    QCOMPARE(last.gv(CommandKey), QStringLiteral("pushed"));
    // The last record keeps its full data field.
    QCOMPARE(last.GetValue(QStringLiteral("data")).size(), size);
}

// ---------------------------------------------------------------- ends

enum class Ending { OpenerDisconnects, AcceptorDisconnects, AcceptorSlotDisconnects, BothDisconnect, OpenerDestroyed };
Q_DECLARE_METATYPE(Ending)

void TestTcpConnection::droppedLinkSeenOnceAtEachEnd_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("opener disconnects") << Ending::OpenerDisconnects;
    QTest::newRow("acceptor disconnects") << Ending::AcceptorDisconnects;
    QTest::newRow("acceptor disconnects in its slot on io") << Ending::AcceptorSlotDisconnects;
    QTest::newRow("both disconnect, from several threads") << Ending::BothDisconnect;
    QTest::newRow("opener destroyed") << Ending::OpenerDestroyed;
}

void TestTcpConnection::droppedLinkSeenOnceAtEachEnd()
{
    QFETCH(Ending, ending);
    const int index = acceptedCount();
    TcpConnection* link = connectedLink();
    QVERIFY(link);
    QTRY_COMPARE(acceptedCount(), index + 1);
    std::shared_ptr<Peer> accepted = acceptedPeer(index);
    Recorder recorder;
    recorder.listenTo(link);

    // Never answered: the end must wake it long before its own limit.
    QFuture<MtkConfig> waiting =
        QtConcurrent::run([link] { return link->sendCommand(request(QStringLiteral("hold")), 60000); });
    // Once the peer holds the request, it is known to be in flight before the link ends.
    QTRY_COMPARE(accepted->heldCount(), 1);

    switch (ending) {
    case Ending::OpenerDisconnects:
        link->disconnectFromHost();
        // The second call must do nothing extra; the end is still counted once at each side.
        link->disconnectFromHost();
        break;
    case Ending::AcceptorDisconnects:
        accepted->link->disconnectFromHost();
        break;
    case Ending::AcceptorSlotDisconnects:
        // The accepting side's serve handles "close" by disconnecting from its own slot on the io
        // thread.
        link->pushCommand(request(QStringLiteral("close")));
        break;
    case Ending::BothDisconnect: {
        QList<QFuture<void>> closers;
        // Eight concurrent disconnects from both ends must still produce exactly one end at each
        // side.
        for (int i = 0; i < 4; ++i) {
            closers << QtConcurrent::run([link] { link->disconnectFromHost(); });
            closers << QtConcurrent::run([accepted] { accepted->link->disconnectFromHost(); });
        }
        for (QFuture<void>& closer : closers)
            closer.waitForFinished();
        break;
    }
    case Ending::OpenerDestroyed:
        // Removed from m_links so that cleanup does not delete it again. A null link marks the
        // opener as gone for the checks below.
        m_links.removeOne(link);
        delete link;
        link = nullptr;
        break;
    }

    QTRY_VERIFY(waiting.isFinished());
    // The woken sendCommand returns an empty record.
    QCOMPARE(waiting.result().size(), 0);
    QTRY_COMPARE(accepted->ended.load(), 1);
    QVERIFY(!accepted->link->isConnected());
    if (link) {
        QTRY_COMPARE(recorder.ended, 1);
        QVERIFY(!link->isConnected());
        // Closed: nothing goes out, nothing waits.
        link->pushCommand(request(QStringLiteral("echo")));
        QCOMPARE(link->sendCommand(request(QStringLiteral("echo")), 60000).size(), 0);
        QCOMPARE(link->getCommand(QStringLiteral("nothing"), 60000).size(), 0);
        link->disconnectFromHost();
    }
    // Extra disconnects after the end, followed by a flush, must not raise either end count above
    // 1.
    accepted->link->disconnectFromHost();
    flushIo();
    QCOMPARE(accepted->ended.load(), 1);
    QCOMPARE(recorder.ended, link ? 1 : 0);
}

// ---------------------------------------------------------------- hostile peers

void TestTcpConnection::heartBeatClosesSilentPeer_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("silent after connecting") << QByteArray();
    // Three bytes of the four-byte length header.
    QTest::newRow("stops inside a frame header") << QByteArray("\0\0\0", 3);
    // The header announces 1000 bytes, but only the type byte and 100 payload bytes follow, 101 in
    // total.
    QTest::newRow("stops inside a record") << frame(1000, 1, QByteArray(100, 'x'));
}

void TestTcpConnection::heartBeatClosesSilentPeer()
{
    QFETCH(QByteArray, sent);
    MondrelTimeouts timeouts;
    // Heart-beats go out every 100 ms, and a peer silent for 1500 ms is closed.
    timeouts.heartBeatInterval = 100;
    timeouts.heartBeatSilence = 1500;
    MondrelTimeouts::set(timeouts);

    // A real link, older than the silent one, lives on its heart-beats.
    TcpConnection* good = connectedLink();
    QVERIFY(good);
    Recorder goodRecorder;
    goodRecorder.listenTo(good);

    const int index = acceptedCount();
    QTcpSocket raw;
    raw.connectToHost(m_address, m_acceptor->serverPort());
    QVERIFY(raw.waitForConnected(5000));
    // An empty row sends nothing after the TCP connect.
    if (!sent.isEmpty()) {
        raw.write(sent);
        QVERIFY(raw.waitForBytesWritten(5000));
    }
    QTRY_COMPARE(acceptedCount(), index + 1);
    std::shared_ptr<Peer> silent = acceptedPeer(index);
    QTRY_COMPARE(silent->ended.load(), 1);
    // The accepting side's close reaches the raw socket.
    QTRY_COMPARE(raw.state(), QAbstractSocket::UnconnectedState);

    QVERIFY(good->isConnected());
    QCOMPARE(goodRecorder.ended, 0);
    // Heart-beats are below records: nothing was announced.
    QVERIFY(goodRecorder.commands.isEmpty());
    const MtkConfig question = request(QStringLiteral("echo"));
    QCOMPARE(good->sendCommand(question, 10000).gv(IdKey), question.gv(IdKey));
}

void TestTcpConnection::badInputClosesOnlyThatLink_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // A fixed seed makes the noise the same on every run.
    QRandomGenerator random(20240611);
    QByteArray noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(random.bounded(256));
    const QByteArray nonce(32, 'n');

    QTest::newRow("http request") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::newRow("random bytes") << noise;
    QTest::newRow("frame above the limit before verification")
        << frame(LinkLimits::MaxFrameUnverified + 1, 1, QByteArray(1000, 'x'));
    // The largest possible length, with no payload after it.
    QTest::newRow("largest length") << frame(0xffffffffu, 1, QByteArray());
    // A length of 0 cannot even cover the type byte.
    QTest::newRow("zero length") << frame(0, 1, QByteArray());
    QTest::newRow("unknown frame type") << frame(0x7f, QByteArray("abc"));
    QTest::newRow("damaged record") << frame(1, QByteArray("not a record at all"));
    // A valid serialized empty record followed by four extra bytes in the same frame.
    QTest::newRow("record with trailing bytes") << frame(1, MtkConfig().SerializeConfigBinary() + QByteArray("\0\0\0\x01", 4));
    QTest::newRow("heart-beat with payload") << frame(2, QByteArray("x"));
    QTest::newRow("key proof sent to the acceptor") << frame(5, QByteArray(256, 's'));
    QTest::newRow("tiny nonce") << frame(4, QByteArray("n"));
    // Two key-check frames sent in one write.
    QTest::newRow("second key check") << frame(4, nonce) + frame(4, nonce);
}

void TestTcpConnection::badInputClosesOnlyThatLink()
{
    QFETCH(QByteArray, bytes);

    // A working link opened before the bad one must be unaffected by its closing.
    TcpConnection* good = connectedLink();
    QVERIFY(good);
    const int index = acceptedCount();
    QTcpSocket raw;
    raw.connectToHost(m_address, m_acceptor->serverPort());
    QVERIFY(raw.waitForConnected(5000));
    // The bytes go out right after connecting, before any key check.
    raw.write(bytes);
    QTRY_COMPARE(acceptedCount(), index + 1);
    std::shared_ptr<Peer> bad = acceptedPeer(index);
    QTRY_COMPARE(bad->ended.load(), 1);
    QTRY_COMPARE(raw.state(), QAbstractSocket::UnconnectedState);

    QVERIFY(good->isConnected());
    const MtkConfig question = request(QStringLiteral("echo"));
    QCOMPARE(good->sendCommand(question, 10000).gv(IdKey), question.gv(IdKey));
}

void TestTcpConnection::largeRecords_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<bool>("crosses");

    QTest::newRow("1 MiB") << 1024 * 1024 << true << true;
    QTest::newRow("an account of 50,000 contacts") << 20 * 1024 * 1024 << true << true;
    // The 4096 bytes below the limit leave room for the record's other fields. The next row's data
    // of exactly MaxFrame does not leave that room.
    QTest::newRow("just under the frame limit") << LinkLimits::MaxFrame - 4096 << true << true;
    QTest::newRow("above the frame limit") << LinkLimits::MaxFrame << true << false;
    QTest::newRow("1 MiB before the other end verified us") << 1024 * 1024 << false << false;
}

void TestTcpConnection::largeRecords()
{
    QFETCH(int, size);
    QFETCH(bool, verified);
    QFETCH(bool, crosses);
    TcpConnection* link = connectedLink();
    QVERIFY(link);
    if (verified) {
        // serve marks the opener as verified on the accepting side before answering.
        const MtkConfig login = request(QStringLiteral("verify"));
        QCOMPARE(link->sendCommand(login, 10000).gv(IdKey), login.gv(IdKey));
    }

    QByteArray data(size, '\0');
    // Seeding with the size makes the data reproducible per row. Values are written four bytes at
    // a time, and any last one to three bytes stay zero.
    QRandomGenerator random(size);
    for (int i = 0; i + 4 <= size; i += 4)
        qToLittleEndian<quint32>(random.generate(), data.data() + i);
    MtkConfig question = request(QStringLiteral("echo"));
    question.SetValue(QStringLiteral("data"), data);
    // The large rows get up to a minute to cross.
    const MtkConfig reply = link->sendCommand(question, 60000);
    if (crosses) {
        QCOMPARE(reply.gv(IdKey), question.gv(IdKey));
        // The whole data field must come back byte for byte.
        QVERIFY(reply.GetValue(QStringLiteral("data")) == data);
    } else if (verified) {
        // Refused here, before sending; the link carries on.
        QCOMPARE(reply.size(), 0);
        QVERIFY(link->isConnected());
        const MtkConfig small = request(QStringLiteral("echo"));
        QCOMPARE(link->sendCommand(small, 10000).gv(IdKey), small.gv(IdKey));
    } else {
        // The other end closes a link that announces more than it takes from a stranger.
        QCOMPARE(reply.size(), 0);
        QTRY_VERIFY(!link->isConnected());
    }
}

void TestTcpConnection::unverifiedLinksAreCapped()
{
    // The test relies on the first cap allowing two unverified links per address.
    m_acceptor->setUnverifiedCaps(2, 3);
    // A link that proved itself does not count, however many strangers come.
    TcpConnection* member = connectedLink();
    QVERIFY(member);
    const MtkConfig login = request(QStringLiteral("verify"));
    QCOMPARE(member->sendCommand(login, 10000).gv(IdKey), login.gv(IdKey));

    const int first = acceptedCount();
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int i = 0; i < 3; ++i) {
        strangers.emplace_back(new QTcpSocket);
        strangers.back()->connectToHost(m_address, m_acceptor->serverPort());
        QVERIFY(strangers.back()->waitForConnected(5000));
        // Each stranger is registered before the next connects, so the acceptance order matches
        // the indexes checked below.
        QTRY_COMPARE(acceptedCount(), first + i + 1);
    }
    // Two per address: the oldest stranger went when the third came.
    QTRY_COMPARE(acceptedPeer(first)->ended.load(), 1);
    QTRY_COMPARE(strangers[0]->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(acceptedPeer(first + 1)->ended.load(), 0);
    QCOMPARE(acceptedPeer(first + 2)->ended.load(), 0);

    // A newcomer always gets in, and may prove itself.
    TcpConnection* newcomer = connectedLink();
    QVERIFY(newcomer);
    QCOMPARE(newcomer->sendCommand(login, 10000).gv(IdKey), login.gv(IdKey));
    QVERIFY(member->isConnected());
    const MtkConfig question = request(QStringLiteral("echo"));
    QCOMPARE(member->sendCommand(question, 10000).gv(IdKey), question.gv(IdKey));
}

// ---------------------------------------------------------------- threads

void TestTcpConnection::blockingCallsOnIoThreadFail()
{
    TcpConnection* link = connectedLink();
    QVERIFY(link);
    MtkConfig push = request(QStringLiteral("push"));
    push.sv(QStringLiteral("count"), QStringLiteral("1"));
    // The pushed record is held before the io-thread task runs, so taking it needs no wait.
    QVERIFY(link->sendCommand(push, 10000).size() > 0);
    const QString held = push.gv(IdKey) + QStringLiteral("-1");

    struct Results
    {
        // The start values differ from the expected results, so a step that never ran fails its
        // check.
        bool connected = true;
        int replySize = -1;
        int missingSize = -1;
        QString heldId;
    };
    auto results = std::make_shared<Results>();
    std::atomic<bool> done{false};
    const QString port = QString::number(m_acceptor->serverPort());
    // The task runs on the strand, that is on the io thread, where blocking would stall the very
    // thread that must deliver the answers.
    boost::asio::post(m_tower->getStrand(), [&, results] {
        TcpConnection fresh(m_io->io(), m_tower->getStrand());
        // A new connect from the io thread must fail rather than wait for the key check.
        results->connected = fresh.connectToHost(m_address, port, m_public);
        // sendCommand and getCommand for a missing record must return empty at once despite their
        // 60 s limits.
        results->replySize = link->sendCommand(request(QStringLiteral("echo")), 60000).size();
        results->missingSize = link->getCommand(QStringLiteral("missing"), 60000).size();
        // What is held is answered without waiting, so that is allowed here.
        results->heldId = link->getCommand(held, 60000).gv(IdKey);
        done = true;
    });
    // Had any of them waited, this would not finish within QTRY's limit.
    QTRY_VERIFY(done.load());
    QVERIFY(!results->connected);
    QCOMPARE(results->replySize, 0);
    QCOMPARE(results->missingSize, 0);
    QCOMPARE(results->heldId, held);
}

void TestTcpConnection::destroyedWhileBusy()
{
    // 200 records of 64 KiB each, about 12.5 MiB in total.
    constexpr int Records = 200;
    const QByteArray data(64 * 1024, 'b');

    // Pushed, then destroyed on another thread at once: what was pushed still arrives.
    int index = acceptedCount();
    TcpConnection* pusher = connectedLink();
    QVERIFY(pusher);
    // This link is deleted by the thread below, so cleanup must not delete it too.
    m_links.removeOne(pusher);
    QTRY_COMPARE(acceptedCount(), index + 1);
    std::shared_ptr<Peer> receiver = acceptedPeer(index);
    // The link is deleted straight after the last push on a thread that is not the io thread. The
    // receiver must still count all 200 records and then see one end.
    std::thread([pusher, data] {
        for (int i = 0; i < Records; ++i) {
            MtkConfig record = request(QStringLiteral("bulk"));
            record.SetValue(QStringLiteral("data"), data);
            pusher->pushCommand(record);
        }
        delete pusher;
    }).join();
    QTRY_COMPARE(receiver->bulk.load(), Records);
    QTRY_COMPARE(receiver->ended.load(), 1);

    // Moved to a worker thread and deleted there while the other end pushes to it.
    index = acceptedCount();
    TcpConnection* moved = connectedLink();
    QVERIFY(moved);
    m_links.removeOne(moved);
    QTRY_COMPARE(acceptedCount(), index + 1);
    std::shared_ptr<Peer> sender = acceptedPeer(index);
    QThread worker;
    worker.start();
    // After the move, deleteLater runs in the worker's event loop, so destruction happens on that
    // thread while the io thread delivers records to it.
    moved->moveToThread(&worker);
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    // A direct connection sets the flag on the destroying thread without needing the test thread's
    // loop.
    connect(moved, &QObject::destroyed, moved, [destroyed] { *destroyed = true; }, Qt::DirectConnection);
    for (int i = 0; i < Records; ++i) {
        MtkConfig record = request(QStringLiteral("unwanted"));
        record.SetValue(QStringLiteral("data"), data);
        // The accepting side floods the moved link with unanswered records while it is being
        // deleted.
        sender->link->pushCommand(record);
    }
    moved->deleteLater();
    QTRY_VERIFY(destroyed->load());
    QTRY_COMPARE(sender->ended.load(), 1);
    worker.quit();
    // The worker thread must stop before the QThread object leaves scope.
    QVERIFY(worker.wait(10000));

    // And the rest carry on.
    TcpConnection* after = connectedLink();
    QVERIFY(after);
    const MtkConfig question = request(QStringLiteral("echo"));
    QCOMPARE(after->sendCommand(question, 10000).gv(IdKey), question.gv(IdKey));
}

int main(int argc, char** argv)
{
    // Kept for the whole of main so the crypto library stays initialised while the tests run.
    QCA::Initializer qca;
    QTemporaryDir home;
    // Points standard locations into a temporary home before QCoreApplication exists, so test runs
    // do not touch real settings.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication app(argc, argv);
    TestTcpConnection test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tcpconnection.moc"
