/*
 * Tests a UDP link between two users who meet through a local meeting point. The test thread opens
 * a link as one user, while the meeting point's notice callback starts the peer's accepting link
 * on a thread of its own. The tests then check the key proof, records sent both ways, large
 * records under datagram loss, hostile datagrams, and how each end learns that the link ended.
 * Each End pairs a link with a small service that runs on the io thread by direct connection. Ends
 * are kept in mutex-guarded lists, so cleanup can wait out any connectToHost still running.
 * initTestCase must run first: it makes the keys, io thread, tower and meeting point, and gives
 * UdpConnection the meeting port.
 */
#include "ioservicethread.h"
#include "mondreltimeouts.h"
#include "mtkconfig.h"
#include "testmessages.h"
#include "udpconnection.h"
#include "udpmeetingpoint.h"
#include "udptower.h"
#include "udpwire.h"
#include "vcryptography.h"

#include <boost/asio/post.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QUuid>
#include <QtConcurrent>
#include <QtCrypto>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>

namespace {

// Record keys: replies are matched to requests by comparing the value under IdKey, and serve picks
// its action from CommandKey.
const QString IdKey = QStringLiteral("ID");
const QString CommandKey = QStringLiteral("command");
// The two user names; notifyPeer only accepts notices addressed to Acceptor.
const QString Opener = QStringLiteral("alice");
const QString Acceptor = QStringLiteral("bob");

// Each call gives a record with a fresh ID from SetID, so concurrent requests are told apart by
// that ID alone.
MtkConfig request(const QString& command)
{
    MtkConfig record;
    record.SetID();
    record.sv(CommandKey, command);
    return record;
}

// A new UUID string per call, so no row reuses a session left over from another.
QString freshSession()
{
    return QUuid::createUuid().toString();
}

// The same seed always gives the same bytes, so a row can compare what came back with what it
// sent. Only whole 4-byte words are filled; for size 65537, 16384 words cover 65536 bytes and the
// last byte stays zero.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray data(size, '\0');
    QRandomGenerator random(seed);
    for (int i = 0; i + 4 <= size; i += 4)
        qToLittleEndian<quint32>(random.generate(), data.data() + i);
    return data;
}

} // namespace

// One end of a link and the little service the test runs on it, on the io
// thread: "echo" answers with the request plus "reply", "hold" keeps the
// request unanswered. Other records stay in the inbox.
struct End
{
    // Shared pointer, so OpenerDestroyed can reset it and destroy the connection while the End
    // itself stays alive.
    QSharedPointer<UdpConnection> link;
    std::future<bool> joined; // the accepting side's connectToHost
    // Raised on the io thread by the handler from attach and read on the test thread, hence
    // atomic.
    std::atomic<int> ended{0};
    // Guards held: serve appends on the io thread, while heldCount reads from the test thread.
    QMutex lock;
    QList<MtkConfig> held;

    int heldCount()
    {
        QMutexLocker locker(&lock);
        return held.size();
    }
};

// Announcements of a link, collected on the test thread (queued from io).
class Recorder : public QObject
{
    Q_OBJECT

public:
    // Filled in announcement order by queued slots, so the lists change only while the test thread
    // runs its event loop.
    QStringList ids;
    int ended = 0;

    void listenTo(MondrelConnection* link)
    {
        // Queued, so the slots run on the Recorder's own thread and the lists need no lock.
        connect(link, &MondrelConnection::signalCommandReceived, this, &Recorder::onCommand, Qt::QueuedConnection);
        connect(link, &MondrelConnection::signalConnectionEnded, this, &Recorder::onEnded, Qt::QueuedConnection);
    }

public slots:
    // The command argument is ignored; only the order of IDs is checked.
    void onCommand(QString id, QString) { ids << id; }
    void onEnded() { ++ended; }
};

// How the peer's client answers the meeting point's notice.
struct PeerBehaviour
{
    bool reachable = true;    // the server can tell the peer
    bool withKeys = true;     // the peer has its private key
    QString joinAs = Acceptor; // the name the peer joins with
};

// Each test row builds its own pair of ends, and cleanup waits for them and resets the shared
// state before the next row.
class TestUdpConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void meetingChecksKey_data();
    void meetingChecksKey();
    void joinRefused_data();
    void joinRefused();
    void openerProvesItsName_data();
    void openerProvesItsName();
    void recordsBothWays();
    void largeRecords_data();
    void largeRecords();
    void garbageToMeetingPoint_data();
    void garbageToMeetingPoint();
    void portReusedAfterLostClose();
    void hostileDatagramsToLink_data();
    void hostileDatagramsToLink();
    void endSeenOnceAtEachEnd_data();
    void endSeenOnceAtEachEnd();
    void blockingCallsOnIoThreadFail();

private:
    bool notifyPeer(const QString& peer, const QString& sender, const QString& session);
    static void serve(const std::weak_ptr<End>& weakEnd, const QString& id, const QString& command);
    static void attach(const std::shared_ptr<End>& end);
    std::shared_ptr<End> newEnd();
    // Opens a link from Opener to Acceptor; the accepting end is returned in *accepted.
    std::shared_ptr<End> openPair(const QByteArray& peerKey, std::shared_ptr<End>* accepted, bool* opened);
    std::shared_ptr<End> acceptedEnd(int index);
    int acceptedCount();
    void flushIo();

    // Loopback address picked once per executable from a hash of its name.
    QString m_address;
    // Two key pairs: m_private/m_public belong to the accepting peer, and the "other" pair serves
    // as a wrong key or as the opener's own key.
    QByteArray m_private;
    QByteArray m_public;
    QByteArray m_otherPrivate;
    QByteArray m_otherPublic;

    // Destroyed in reverse order in cleanupTestCase: meeting point, then tower, then io thread.
    std::unique_ptr<IoServiceThread> m_io;
    std::unique_ptr<UdpTower> m_tower;
    std::unique_ptr<UdpMeetingPoint> m_meeting;

    // Guards m_behaviour, m_lastSession and both End lists, which notifyPeer touches when the
    // meeting point calls it.
    QMutex m_peerLock;
    PeerBehaviour m_behaviour;
    QString m_lastSession;
    // Ends made by notifyPeer (or by hand for a joining link), in the order they were told.
    QList<std::shared_ptr<End>> m_accepted;
    // Ends made to open a link, kept so cleanup can release them.
    QList<std::shared_ptr<End>> m_opened;
};

void TestUdpConnection::initTestCase()
{
    keepThreadDebugOutOfTestLog();
    // Two distinct pairs are needed, so a wrong but well-formed key can be offered.
    QVERIFY(VCryptography::isAvailable());
    QVERIFY(VCryptography::GenerateKeyPair(&m_private, &m_public));
    QVERIFY(VCryptography::GenerateKeyPair(&m_otherPrivate, &m_otherPublic));

    // An address of our own, so test executables run side by side.
    m_address = QStringLiteral("127.0.0.%1").arg(20 + qHash(QStringLiteral("tst_udpconnection")) % 200);
    // The io thread comes first because the tower and every connection use its io().
    m_io.reset(new IoServiceThread);
    m_tower.reset(new UdpTower(m_io->io()));
    // Every notice the meeting point sends goes to notifyPeer.
    m_meeting.reset(new UdpMeetingPoint(
        [this](const QString& peer, const QString& sender, const QString& session) {
            return notifyPeer(peer, sender, session);
        }));
    QString error;
    // Port 0 lets the system choose; the real port is read back and given to every UdpConnection
    // through the static setter.
    QVERIFY2(m_meeting->start(m_address, 0, &error), qPrintable(error));
    QVERIFY(m_meeting->port() != 0);
    UdpConnection::setMeetingPort(m_meeting->port());
}

void TestUdpConnection::cleanup()
{
    // The lists are swapped out under the lock and waited on outside it, so a notifyPeer call
    // still arriving is not held up while a join finishes.
    QList<std::shared_ptr<End>> ends;
    {
        QMutexLocker locker(&m_peerLock);
        ends = m_accepted + m_opened;
        m_accepted.clear();
        m_opened.clear();
        // Back to a reachable peer that has keys and joins as Acceptor.
        m_behaviour = PeerBehaviour();
    }
    // A connectToHost still running must end before its object goes.
    for (const auto& end : ends) {
        // Only ends whose join was started with std::async hold a valid future; opening ends never
        // set joined.
        if (end->joined.valid())
            end->joined.wait();
    }
    // Dropping the last references here destroys the Ends, now that no thread uses their links.
    ends.clear();
    // Some rows point connections at another meeting point or at a fake; this restores the real
    // one.
    UdpConnection::setMeetingPort(m_meeting->port());
    // A default MondrelTimeouts undoes any shortened limits a row set.
    MondrelTimeouts::set(MondrelTimeouts());
}

void TestUdpConnection::cleanupTestCase()
{
    // The meeting point goes first. flushIo then drains the strand before the tower and the io
    // thread are destroyed.
    m_meeting.reset();
    flushIo();
    m_tower.reset();
    m_io.reset();
}

// What the stand-in does on a meeting request: tell the peer, whose client
// then joins from a thread of its own.
bool TestUdpConnection::notifyPeer(const QString& peer, const QString& sender, const QString& session)
{
    // Held for the whole call: behaviour is read and the new end is appended atomically with
    // respect to the test thread.
    QMutexLocker locker(&m_peerLock);
    // Remembered for the TakenSession row, which joins that same session again.
    m_lastSession = session;
    // Returning false tells the meeting point the peer could not be told; no end is made.
    if (!m_behaviour.reachable || peer != Acceptor)
        return false;
    // Made on the caller's thread; newEnd moves the link to the test thread.
    auto end = newEnd();
    // The Keyless row leaves keys unset, so this peer cannot prove its key.
    if (m_behaviour.withKeys)
        end->link->setKeys(m_private, m_public);
    // Copies made under the lock, so the join thread never reads members later.
    const QString address = m_address;
    const QString joinAs = m_behaviour.joinAs;
    // A raw pointer is enough: the End stays in m_accepted until cleanup has waited on joined.
    UdpConnection* link = end->link.data();
    // The join runs on its own thread, so notifyPeer returns at once while the opener's
    // connectToHost is still waiting. Arguments: the opener's name, the server address, the name
    // to join as, and the session.
    end->joined = std::async(std::launch::async,
                             [=] { return link->connectToHost(sender, address, joinAs, session); });
    m_accepted.append(end);
    return true;
}

void TestUdpConnection::serve(const std::weak_ptr<End>& weakEnd, const QString& id, const QString& command)
{
    // Locked from a weak pointer, so a signal that arrives after the End is gone does nothing.
    std::shared_ptr<End> end = weakEnd.lock();
    if (!end)
        return;
    UdpConnection* link = end->link.data();
    if (command == QLatin1String("echo")) {
        // Announced records are held, so this answers at once, on the io thread too.
        MtkConfig reply = link->getCommand(id, 0);
        // The reply keeps the request's ID, which is how the sender's sendCommand recognises it;
        // SetResult lets checkResult be verified.
        reply.sv(QStringLiteral("reply"), QStringLiteral("yes"));
        reply.SetResult(true);
        link->pushCommand(reply);
    } else if (command == QLatin1String("hold")) {
        // No reply is pushed, so the sender stays blocked until its limit or until the link ends.
        const MtkConfig record = link->getCommand(id, 0);
        QMutexLocker locker(&end->lock);
        end->held.append(record);
    }
}

void TestUdpConnection::attach(const std::shared_ptr<End>& end)
{
    // A weak capture: the handlers belong to the link, which the End holds, so a shared capture
    // would keep the End alive through its own link.
    std::weak_ptr<End> weak = end;
    UdpConnection* link = end->link.data();
    // The link is the context object, so the handlers go with it. Direct connection runs them on
    // the emitting thread, with no event loop needed.
    connect(link, &MondrelConnection::signalCommandReceived, link,
            [weak](QString id, QString command) { serve(weak, id, command); }, Qt::DirectConnection);
    // Counts end announcements; the tests require exactly one per end that came up.
    connect(link, &MondrelConnection::signalConnectionEnded, link,
            [weak] {
                if (auto e = weak.lock())
                    ++e->ended;
            },
            Qt::DirectConnection);
}

std::shared_ptr<End> TestUdpConnection::newEnd()
{
    auto end = std::make_shared<End>();
    // Every link shares the tower's strand, which flushIo posts to.
    end->link.reset(new UdpConnection(m_io->io(), m_tower->getStrand()));
    // Made on whatever thread asks; owned by the test thread.
    end->link->moveToThread(thread());
    attach(end);
    return end;
}

std::shared_ptr<End> TestUdpConnection::openPair(const QByteArray& peerKey, std::shared_ptr<End>* accepted,
                                                 bool* opened)
{
    // The index is taken before opening, so acceptedEnd picks the end that notifyPeer appends for
    // this pair, or null if none was told.
    const int index = acceptedCount();
    auto opener = newEnd();
    {
        QMutexLocker locker(&m_peerLock);
        // Registered before connecting, so cleanup and the TakenSession row can find it.
        m_opened.append(opener);
    }
    *opened = opener->link->connectToHost(freshSession(), m_address, Opener, Acceptor, peerKey, false);
    *accepted = acceptedEnd(index);
    return opener;
}

int TestUdpConnection::acceptedCount()
{
    QMutexLocker locker(&m_peerLock);
    return m_accepted.size();
}

std::shared_ptr<End> TestUdpConnection::acceptedEnd(int index)
{
    QMutexLocker locker(&m_peerLock);
    // Null when the index is out of range, i.e. no peer was told.
    return index < m_accepted.size() ? m_accepted.at(index) : std::shared_ptr<End>();
}

// Everything queued on the strand so far has run, and its queued signals are delivered.
void TestUdpConnection::flushIo()
{
    // Held by shared pointer because the handler posted to the strand keeps its own copy.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    // The strand runs handlers in the order posted, so once this one runs, everything posted
    // earlier has run.
    boost::asio::post(m_tower->getStrand(), [done] { done->set_value(); });
    // Bounded at 10 s, so a stuck io thread fails the test rather than hanging it.
    QVERIFY(ran.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    // Delivers queued signals sent to objects on the test thread.
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- meeting and key check

enum class Peer { Keyed, Keyless, Unreachable, JoinsAsSomeoneElse };
// Needed so QFETCH can carry the enum through the data table.
Q_DECLARE_METATYPE(Peer)

void TestUdpConnection::meetingChecksKey_data()
{
    QTest::addColumn<Peer>("peer");
    // The public key the opener expects the peer to prove it holds.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("expected");

    QTest::newRow("right key") << Peer::Keyed << m_public << true;
    QTest::newRow("wrong key") << Peer::Keyed << m_otherPublic << false;
    // A PEM header with an unusable body.
    QTest::newRow("not a key") << Peer::Keyed << QByteArray("-----BEGIN PUBLIC KEY-----\nAAAA\n") << false;
    QTest::newRow("empty key") << Peer::Keyed << QByteArray() << false;
    QTest::newRow("peer without private key") << Peer::Keyless << m_public << false;
    QTest::newRow("peer cannot be told") << Peer::Unreachable << m_public << false;
    QTest::newRow("someone else joins") << Peer::JoinsAsSomeoneElse << m_public << false;
}

void TestUdpConnection::meetingChecksKey()
{
    QFETCH(Peer, peer);
    QFETCH(QByteArray, key);
    QFETCH(bool, expected);

    {
        QMutexLocker locker(&m_peerLock);
        // Set under the lock because notifyPeer reads these from the meeting point's calls.
        m_behaviour.withKeys = peer != Peer::Keyless;
        m_behaviour.reachable = peer != Peer::Unreachable;
        if (peer == Peer::JoinsAsSomeoneElse)
            m_behaviour.joinAs = QStringLiteral("mallory");
    }
    // Nobody ever pairs with that opener: it waits out its set-up limit.
    if (peer == Peer::JoinsAsSomeoneElse) {
        MondrelTimeouts timeouts;
        // 1500 ms keeps the row short.
        timeouts.linkSetup = 1500;
        MondrelTimeouts::set(timeouts);
    }

    std::shared_ptr<End> accepted;
    bool opened = false;
    std::shared_ptr<End> opener = openPair(key, &accepted, &opened);
    QCOMPARE(opened, expected);
    QCOMPARE(opener->link->isConnected(), expected);

    // No notice is given when the peer is unreachable or the expected key is empty. In the "empty
    // key" row, peerTold is false and no accepted end may exist.
    const bool peerTold = peer != Peer::Unreachable && !key.isEmpty();
    if (!peerTold) {
        QVERIFY(!accepted);
        return;
    }
    QVERIFY(accepted);
    // get() waits for the join thread; both ends must reach the same outcome.
    QCOMPARE(accepted->joined.get(), expected);
    QCOMPARE(accepted->link->isConnected(), expected);
    if (expected) {
        // A link is set up once only.
        QVERIFY(!opener->link->connectToHost(freshSession(), m_address, Opener, Acceptor, key, false));
        QVERIFY(opener->link->isConnected());
        const MtkConfig ping = request(QStringLiteral("echo"));
        // The accepting end's service answers "echo", so the reply carries the ping's ID.
        QCOMPARE(opener->link->sendCommand(ping, 10000).gv(IdKey), ping.gv(IdKey));
    } else {
        // A link that failed to come up returns an empty record within the 1 s limit.
        QCOMPARE(opener->link->sendCommand(request(QStringLiteral("echo")), 1000).size(), 0);
        // A link that never came up never ends either.
        flushIo();
        QCOMPARE(opener->ended.load(), 0);
        QCOMPARE(accepted->ended.load(), 0);
    }
}

enum class Join { UnknownSession, TakenSession, EmptySession, NotAnAddress };
Q_DECLARE_METATYPE(Join)

void TestUdpConnection::joinRefused_data()
{
    QTest::addColumn<Join>("join");
    QTest::newRow("unknown session") << Join::UnknownSession;
    QTest::newRow("session already joined") << Join::TakenSession;
    QTest::newRow("empty session") << Join::EmptySession;
    QTest::newRow("server is not an address") << Join::NotAnAddress;
}

void TestUdpConnection::joinRefused()
{
    QFETCH(Join, join);
    // Default join: a new session nobody opened, at the real server address.
    QString session = freshSession();
    QString address = m_address;
    switch (join) {
    case Join::UnknownSession:
        break;
    // A real pair is opened first, and its session (recorded by notifyPeer) is then joined a
    // second time.
    case Join::TakenSession: {
        std::shared_ptr<End> accepted;
        bool opened = false;
        openPair(m_public, &accepted, &opened);
        QVERIFY(opened);
        QVERIFY(accepted->joined.get());
        QMutexLocker locker(&m_peerLock);
        // Read under the lock because notifyPeer writes it.
        session = m_lastSession;
        break;
    }
    case Join::EmptySession:
        session.clear();
        break;
    case Join::NotAnAddress:
        // Not a parsable address.
        address = QStringLiteral("no address");
        break;
    }

    // Given keys, so a refusal can come only from the join itself.
    auto intruder = newEnd();
    intruder->link->setKeys(m_private, m_public);
    // Refused by the meeting point, so this returns long before the set-up limit.
    QVERIFY(!intruder->link->connectToHost(Opener, address, Acceptor, session));
    QVERIFY(!intruder->link->isConnected());
    QCOMPARE(intruder->link->sendCommand(request(QStringLiteral("echo")), 100).size(), 0);
    if (join == Join::TakenSession) {
        // The pair it tried to break into carries on.
        std::shared_ptr<End> opener;
        {
            QMutexLocker locker(&m_peerLock);
            // The opener of the pair that was just set up in this row.
            opener = m_opened.last();
        }
        const MtkConfig ping = request(QStringLiteral("echo"));
        QCOMPARE(opener->link->sendCommand(ping, 10000).gv(IdKey), ping.gv(IdKey));
    }
}

enum class OpenerKeys { Own, None, SomeoneElses };
Q_DECLARE_METATYPE(OpenerKeys)

void TestUdpConnection::openerProvesItsName_data()
{
    QTest::addColumn<OpenerKeys>("keys");
    QTest::addColumn<bool>("expected");
    QTest::newRow("signed with the opener's key") << OpenerKeys::Own << true;
    QTest::newRow("not signed") << OpenerKeys::None << false;
    QTest::newRow("signed with the peer's key") << OpenerKeys::SomeoneElses << false;
}

void TestUdpConnection::openerProvesItsName()
{
    QFETCH(OpenerKeys, keys);
    QFETCH(bool, expected);
    // A meeting point that knows the users' keys: the opener's are the "other" pair.
    UdpMeetingPoint checking(
        [this](const QString& peer, const QString& sender, const QString& session) {
            return notifyPeer(peer, sender, session);
        },
        [this](const QString& user) { return user == Opener ? m_otherPublic : QByteArray(); });
    // A second meeting point on its own port; every connection is pointed at it until cleanup
    // restores the shared one.
    QVERIFY(checking.start(m_address, 0));
    UdpConnection::setMeetingPort(checking.port());

    auto opener = newEnd();
    {
        QMutexLocker locker(&m_peerLock);
        m_opened.append(opener);
    }
    // Own signs with the pair the lookup knows; SomeoneElses signs with the peer's pair, which
    // does not match; None sets no keys.
    if (keys == OpenerKeys::Own)
        opener->link->setKeys(m_otherPrivate, m_otherPublic);
    else if (keys == OpenerKeys::SomeoneElses)
        opener->link->setKeys(m_private, m_public);
    // Refused at once: nobody is told, so the peer never joins.
    QCOMPARE(opener->link->connectToHost(freshSession(), m_address, Opener, Acceptor, m_public, false), expected);
    // cleanup empties the list before each row, so the count is exactly 0 or 1.
    QCOMPARE(acceptedCount(), expected ? 1 : 0);
    if (expected) {
        // The peer's join must succeed too before records are sent.
        QVERIFY(acceptedEnd(0)->joined.get());
        const MtkConfig ping = request(QStringLiteral("echo"));
        QCOMPARE(opener->link->sendCommand(ping, 10000).gv(IdKey), ping.gv(IdKey));
    }
}

// ---------------------------------------------------------------- records

void TestUdpConnection::recordsBothWays()
{
    std::shared_ptr<End> accepted;
    bool opened = false;
    std::shared_ptr<End> opener = openPair(m_public, &accepted, &opened);
    QVERIFY(opened);
    QVERIFY(accepted->joined.get());

    // Requests both ways, many at once: each gets its own reply.
    QList<QFuture<bool>> asking;
    // Sixteen overlapping requests: odd i are sent by the opener, even i by the acceptor.
    for (int i = 0; i < 16; ++i) {
        UdpConnection* from = (i % 2 ? opener : accepted)->link.data();
        // Each runs on the thread pool, so several sendCommand waits are in flight together.
        asking << QtConcurrent::run([from] {
            const MtkConfig question = request(QStringLiteral("echo"));
            const MtkConfig reply = from->sendCommand(question, 10000);
            // checkResult confirms the reply is the one serve marked with SetResult(true).
            return reply.gv(IdKey) == question.gv(IdKey) && reply.gv(QStringLiteral("reply")) == QLatin1String("yes")
                && reply.checkResult();
        });
    }
    for (QFuture<bool>& answer : asking)
        QVERIFY(answer.result());

    // Pushed records arrive whole and are announced in the order sent.
    Recorder recorder;
    // Set up after the echoes, so only the notes below are recorded.
    recorder.listenTo(accepted->link.data());
    QStringList sent;
    // "note" is not served, so each note stays in the inbox where getCommand with a 0 wait finds
    // it.
    for (int i = 0; i < 100; ++i) {
        MtkConfig note = request(QStringLiteral("note"));
        note.SetValue(QStringLiteral("n"), i);
        sent << note.gv(IdKey);
        opener->link->pushCommand(note);
    }
    // QTRY spins the event loop so the queued announcements reach the recorder.
    QTRY_COMPARE(recorder.ids.size(), sent.size());
    QCOMPARE(recorder.ids, sent);
    const MtkConfig last = accepted->link->getCommand(sent.last(), 0);
    // gv returns the integer 99 stored by SetValue as the string "99".
    QCOMPARE(last.gv(QStringLiteral("n")), QStringLiteral("99"));
    QCOMPARE(last.gv(CommandKey), QStringLiteral("note"));

    // The accepting side pushes too.
    MtkConfig back = request(QStringLiteral("note"));
    accepted->link->pushCommand(back);
    // Waits up to 10 s on the opener's side, and the whole record must compare equal.
    QCOMPARE(opener->link->getCommand(back.gv(IdKey), 10000), back);
}

void TestUdpConnection::largeRecords_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<bool>("crosses");

    // One byte over 64 KiB, more than a single UDP datagram can carry.
    QTest::newRow("64 KiB + 1") << 65537 << 0 << true;
    QTest::newRow("1 MiB, one datagram in ten lost") << 1024 * 1024 << 10 << true;
    QTest::newRow("256 KiB, one datagram in three lost") << 256 * 1024 << 3 << true;
    QTest::newRow("8 MiB") << 8 * 1024 * 1024 << 0 << true;
    // The data alone equals the limit; the record's ID and command push it over.
    QTest::newRow("over the record limit") << UdpWire::MaxRecordSize << 0 << false;
}

void TestUdpConnection::largeRecords()
{
    QFETCH(int, size);
    QFETCH(int, dropEvery);
    QFETCH(bool, crosses);

    std::shared_ptr<End> accepted;
    bool opened = false;
    std::shared_ptr<End> opener = openPair(m_public, &accepted, &opened);
    QVERIFY(opened);
    QVERIFY(accepted->joined.get());
    // Both ways lose datagrams: fragments and acknowledgements alike.
    opener->link->setDropEveryNthDatagram(dropEvery);
    accepted->link->setDropEveryNthDatagram(dropEvery);

    // Seeded with the size, so each row's data is the same on every run.
    const QByteArray data = randomBytes(size, static_cast<quint32>(size));
    MtkConfig question = request(QStringLiteral("echo"));
    question.SetValue(QStringLiteral("data"), data);
    // The echo carries it back: it crosses both ways.
    const MtkConfig reply = opener->link->sendCommand(question, 120000);
    if (crosses) {
        QCOMPARE(reply.gv(IdKey), question.gv(IdKey));
        // The bytes that came back must equal the bytes sent.
        QVERIFY(reply.GetValue(QStringLiteral("data")) == data);
    } else {
        // Refused before sending; the link carries on.
        QCOMPARE(reply.size(), 0);
        // After the refusal the link must still be up and carry a small record.
        QVERIFY(opener->link->isConnected());
        const MtkConfig small = request(QStringLiteral("echo"));
        QCOMPARE(opener->link->sendCommand(small, 10000).gv(IdKey), small.gv(IdKey));
    }
}

// ---------------------------------------------------------------- hostile datagrams

void TestUdpConnection::garbageToMeetingPoint_data()
{
    QTest::addColumn<QByteArray>("datagram");

    // Valid messages are encoded here, and some of them are then corrupted below.
    auto encode = [](const UdpWire::Message& m) { return UdpWire::encode(m); };
    UdpWire::Message open;
    open.type = UdpWire::MeetOpen;
    open.session = freshSession();
    open.own = Opener;
    open.other = Acceptor;
    // The base for the corrupted variants.
    const QByteArray validOpen = encode(open);

    QByteArray hugeName = validOpen;
    // The session's length field claims far more than the datagram holds.
    qToBigEndian<quint32>(0x7ffffff0u, hugeName.data() + UdpWire::HeaderSize);
    QByteArray wrongVersion = validOpen;
    // Overwrites the byte just past the four that the "magic only" row keeps.
    wrongVersion[4] = 9;
    UdpWire::Message paired;
    paired.type = UdpWire::MeetPaired;
    paired.session = freshSession();
    // An arbitrary token; the server has no pair for it.
    paired.token = 1;
    UdpWire::Message data;
    data.type = UdpWire::Data;
    data.token = 42;
    data.total = 10;
    data.payload = "0123456789";
    UdpWire::Message nameless = open;
    // A valid open with its peer name emptied.
    nameless.other.clear();

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("random bytes") << randomBytes(300, 7);
    QTest::newRow("magic only") << validOpen.left(4);
    QTest::newRow("wrong version") << wrongVersion;
    QTest::newRow("truncated request") << validOpen.left(validOpen.size() - 3);
    QTest::newRow("trailing bytes") << validOpen + "xx";
    QTest::newRow("huge name length") << hugeName;
    QTest::newRow("an answer sent to the server") << encode(paired);
    QTest::newRow("link datagram outside any pair") << encode(data);
    QTest::newRow("request without peer name") << encode(nameless);
    // Random data close to the largest datagram size.
    QTest::newRow("60000 bytes") << randomBytes(60000, 8);
}

void TestUdpConnection::garbageToMeetingPoint()
{
    QFETCH(QByteArray, datagram);
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(m_address), 0));
    // Sent three times before pairing; the pair below must still form and relay.
    for (int i = 0; i < 3; ++i)
        stranger.writeDatagram(datagram, QHostAddress(m_address), m_meeting->port());

    // The meeting point still pairs and relays.
    std::shared_ptr<End> accepted;
    bool opened = false;
    std::shared_ptr<End> opener = openPair(m_public, &accepted, &opened);
    QVERIFY(opened);
    QVERIFY(accepted->joined.get());
    const MtkConfig ping = request(QStringLiteral("echo"));
    QCOMPARE(opener->link->sendCommand(ping, 10000).gv(IdKey), ping.gv(IdKey));
}

// A socket whose closing datagram was lost leaves its endpoint registered;
// the system then gives that port to a new socket, whose session must go on.
void TestUdpConnection::portReusedAfterLostClose()
{
    // The peers told of these sessions never meet an opener: let them give up soon.
    MondrelTimeouts timeouts;
    // Shortened so that peers told of these sessions give up quickly.
    timeouts.linkSetup = 1000;
    MondrelTimeouts::set(timeouts);
    // One socket, and so one endpoint, sends both open requests.
    QUdpSocket socket;
    QVERIFY(socket.bind(QHostAddress(m_address), 0));
    auto openRequest = [&](const QString& session) {
        UdpWire::Message open;
        open.type = UdpWire::MeetOpen;
        open.session = session;
        open.own = Opener;
        open.other = Acceptor;
        socket.writeDatagram(UdpWire::encode(open), QHostAddress(m_address), m_meeting->port());
    };
    // Skips datagrams that fail to decode or belong to another session. Returns Close after 5 s as
    // a result the test never expects.
    auto answerTo = [&](const QString& session) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            // Polls in 100 ms slices until the 5 s limit.
            if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(100))
                continue;
            QByteArray datagram(int(socket.pendingDatagramSize()), Qt::Uninitialized);
            socket.readDatagram(datagram.data(), datagram.size());
            UdpWire::Message m;
            QString error;
            if (UdpWire::decode(datagram, &m, &error) && m.session == session)
                return m.type;
        }
        return UdpWire::Close;
    };
    const QString first = freshSession();
    openRequest(first);
    // The meeting point answers the first open with MeetWaiting.
    QCOMPARE(answerTo(first), UdpWire::MeetWaiting);
    const QString second = freshSession();
    openRequest(second);
    // A second session from the same endpoint must get MeetWaiting too.
    QCOMPARE(answerTo(second), UdpWire::MeetWaiting);
}

// Plays meeting point and opener by hand against a real accepting link, so
// that datagrams no honest opener sends can be put on the link.
class FakeOpener
{
public:
    QUdpSocket socket;
    QHostAddress linkAddress;
    quint16 linkPort = 0;
    // A random token; link datagrams carry it, and a different one marks the WrongToken row.
    quint64 token = QRandomGenerator::global()->generate64();
    // Counts the fragments sent to the link; the final ack must reach it.
    quint64 nextSeq = 0;

    // Discards datagrams that fail to decode or are of another type. Records the sender, so later
    // sends go back to the link that sent the matching message.
    bool receive(UdpWire::Type wanted, UdpWire::Message* out, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            // Waits only as long as the deadline has left.
            if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                continue;
            const QNetworkDatagram d = socket.receiveDatagram();
            UdpWire::Message m;
            if (UdpWire::decode(d.data(), &m, nullptr) && m.type == wanted) {
                linkAddress = d.senderAddress();
                linkPort = static_cast<quint16>(d.senderPort());
                *out = m;
                return true;
            }
        }
        return false;
    }

    // Another socket may be given, so the datagram comes from a source the link did not pair with.
    void send(const QByteArray& datagram, QUdpSocket* from = nullptr)
    {
        (from ? from : &socket)->writeDatagram(datagram, linkAddress, linkPort);
    }

    UdpWire::Message linkMessage(UdpWire::Type type) const
    {
        UdpWire::Message m;
        m.type = type;
        m.token = token;
        return m;
    }

    QByteArray fragment(quint64 seq, quint32 total, quint32 offset, const QByteArray& payload) const
    {
        UdpWire::Message m = linkMessage(UdpWire::Data);
        m.seq = seq;
        m.total = total;
        m.offset = offset;
        m.payload = payload;
        return UdpWire::encode(m);
    }

    // The record's fragments from nextSeq on.
    QList<QByteArray> fragments(const QByteArray& bytes)
    {
        QList<QByteArray> out;
        // Splits at MaxFragmentPayload: a 5000-byte record under a smaller limit gives fragments
        // at offsets 0, limit, and so on. Each fragment carries total 5000 and its own seq.
        for (int offset = 0; offset < bytes.size(); offset += UdpWire::MaxFragmentPayload)
            out << fragment(nextSeq++, static_cast<quint32>(bytes.size()), static_cast<quint32>(offset),
                            bytes.mid(offset, UdpWire::MaxFragmentPayload));
        return out;
    }
};

enum class Hostile {
    Garbage,
    WrongToken,
    FromStranger,
    BeyondWindow,
    HugeTotal,
    OutsideRecord,
    UnreadableRecord,
    BrokenOffRecord,
    AckNeverSent,
    MeetingRequest,
};
Q_DECLARE_METATYPE(Hostile)

void TestUdpConnection::hostileDatagramsToLink_data()
{
    QTest::addColumn<Hostile>("hostile");
    QTest::newRow("garbage") << Hostile::Garbage;
    QTest::newRow("record with a wrong token") << Hostile::WrongToken;
    QTest::newRow("record from a stranger") << Hostile::FromStranger;
    QTest::newRow("fragment far beyond the window") << Hostile::BeyondWindow;
    QTest::newRow("fragment of a huge record") << Hostile::HugeTotal;
    QTest::newRow("fragment outside its record") << Hostile::OutsideRecord;
    QTest::newRow("record that does not parse") << Hostile::UnreadableRecord;
    QTest::newRow("record broken off by the next") << Hostile::BrokenOffRecord;
    QTest::newRow("acknowledgement of fragments never sent") << Hostile::AckNeverSent;
    QTest::newRow("meeting request to a link end") << Hostile::MeetingRequest;
}

void TestUdpConnection::hostileDatagramsToLink()
{
    QFETCH(Hostile, hostile);
    FakeOpener fake;
    // The fake socket plays the meeting point: the accepting link is told to send its join to this
    // port.
    QVERIFY(fake.socket.bind(QHostAddress(m_address), 0));
    UdpConnection::setMeetingPort(fake.socket.localPort());

    const QString session = freshSession();
    auto end = newEnd();
    {
        QMutexLocker locker(&m_peerLock);
        // Registered so cleanup waits for the join thread.
        m_accepted.append(end);
    }
    end->link->setKeys(m_private, m_public);
    UdpConnection* link = end->link.data();
    const QString address = m_address;
    // The join blocks until paired and key-checked, so it runs on its own thread while the fake
    // answers.
    end->joined = std::async(std::launch::async, [=] { return link->connectToHost(Opener, address, Acceptor, session); });

    UdpWire::Message m;
    // The link's join carries the session, its own name and the opener's name, as the fake
    // expects.
    QVERIFY(fake.receive(UdpWire::MeetJoin, &m));
    QCOMPARE(m.session, session);
    QCOMPARE(m.own, Acceptor);
    QCOMPARE(m.other, Opener);
    UdpWire::Message paired;
    paired.type = UdpWire::MeetPaired;
    paired.session = session;
    // The token the link will then expect on every link datagram.
    paired.token = fake.token;
    fake.send(UdpWire::encode(paired));
    UdpWire::Message challenge = fake.linkMessage(UdpWire::KeyChallenge);
    // A fresh random nonce for the link to sign.
    challenge.nonce = VCryptography::GenerateRandom();
    fake.send(UdpWire::encode(challenge));
    QVERIFY(fake.receive(UdpWire::KeyProof, &m));
    // The signature must verify over keyCheckMessage, which binds the session to the nonce.
    QVERIFY(VCryptography::VerifyMessageRSASHA(m_public, UdpWire::keyCheckMessage(session, challenge.nonce),
                                               m.signature));
    // The opener chose the nonce: a signature over it alone could be
    // presented as the answer to a login challenge.
    QVERIFY(!VCryptography::VerifyMessageRSASHA(m_public, challenge.nonce, m.signature));
    // Completes the join; joined must now report success.
    fake.send(UdpWire::encode(fake.linkMessage(UdpWire::KeyAccepted)));
    QVERIFY(end->joined.get());

    // This record's ID must never reach the inbox.
    const MtkConfig bogus = request(QStringLiteral("bogus"));
    const QByteArray bogusBytes = bogus.SerializeConfigBinary();
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(m_address), 0));
    switch (hostile) {
    case Hostile::Garbage:
        fake.send(randomBytes(500, 3));
        fake.send(QByteArray("MUDP"));
        break;
    case Hostile::WrongToken: {
        // Same numbers as the real record that follows: taken, it would push that out.
        FakeOpener other;
        other.token = fake.token + 1;
        for (const QByteArray& d : other.fragments(bogusBytes))
            fake.send(d);
        break;
    }
    case Hostile::FromStranger: {
        // Saved and restored, so the real record later reuses the same sequence numbers the
        // stranger sent.
        const quint64 seq = fake.nextSeq;
        for (const QByteArray& d : fake.fragments(bogusBytes))
            fake.send(d, &stranger);
        fake.nextSeq = seq;
        break;
    }
    case Hostile::BeyondWindow:
        // Neither fragment advances nextSeq: one uses a huge seq, the other uses UdpWire::Window
        // itself.
        fake.send(fake.fragment(1000000000000ULL, static_cast<quint32>(bogusBytes.size()), 0, bogusBytes));
        fake.send(fake.fragment(UdpWire::Window, static_cast<quint32>(bogusBytes.size()), 0, bogusBytes));
        break;
    case Hostile::HugeTotal:
        // Totals claiming a huge record and one byte over the record limit.
        fake.send(fake.fragment(0, 0xfffffff0u, 0, QByteArray(1000, 'h')));
        fake.send(fake.fragment(0, UdpWire::MaxRecordSize + 1, 0, QByteArray(1000, 'h')));
        break;
    case Hostile::OutsideRecord:
        // The first overruns its 100-byte total starting at offset 50; the second carries one byte
        // more than a fragment allows.
        fake.send(fake.fragment(0, 100, 50, QByteArray(1000, 'o')));
        fake.send(fake.fragment(0, 100, 0, QByteArray(UdpWire::MaxFragmentPayload + 1, 'o')));
        break;
    case Hostile::UnreadableRecord:
        // 3000 bytes that are not a serialized record; nextSeq advances, so the real record
        // follows them.
        for (const QByteArray& d : fake.fragments(QByteArray(3000, 'u')))
            fake.send(d);
        break;
    case Hostile::BrokenOffRecord:
        // The first part of a record whose rest never comes.
        fake.send(fake.fragment(fake.nextSeq++, 5000, 0, QByteArray(UdpWire::MaxFragmentPayload, 'b')));
        break;
    case Hostile::AckNeverSent: {
        UdpWire::Message ack = fake.linkMessage(UdpWire::Ack);
        // Acknowledges sequence numbers up to 1000000, none of them sent, with every bit of a full
        // window's bitmap set.
        ack.cumulative = 1000000;
        ack.received = QByteArray(UdpWire::Window / 8, '\xff');
        fake.send(UdpWire::encode(ack));
        break;
    }
    case Hostile::MeetingRequest: {
        // Meeting-point messages sent straight to the link end, in place of link datagrams.
        UdpWire::Message join;
        join.type = UdpWire::MeetJoin;
        join.session = session;
        join.own = Opener;
        join.other = Acceptor;
        fake.send(UdpWire::encode(join));
        UdpWire::Message refused;
        refused.type = UdpWire::MeetRefused;
        refused.session = session;
        fake.send(UdpWire::encode(refused));
        break;
    }
    }

    // A real record still gets through, and nothing else was taken for it.
    MtkConfig real = request(QStringLiteral("real"));
    // 5000 random bytes, so the real record spans several fragments.
    real.SetValue(QStringLiteral("data"), randomBytes(5000, 11));
    for (const QByteArray& d : fake.fragments(real.SerializeConfigBinary()))
        fake.send(d);
    QCOMPARE(link->getCommand(real.gv(IdKey), 10000), real);
    // An empty record means the bogus ID never entered the inbox.
    QCOMPARE(link->getCommand(bogus.gv(IdKey), 0).size(), 0);
    QVERIFY(link->isConnected());
    // No hostile datagram may have ended the link.
    QCOMPARE(end->ended.load(), 0);

    // And the link answers through the fake with acknowledgements up to there.
    UdpWire::Message ack;
    // Acks are read until one covers every fragment counted in nextSeq, including hostile ones
    // that advanced it.
    QDeadlineTimer deadline(10000);
    do {
        QVERIFY(fake.receive(UdpWire::Ack, &ack, static_cast<int>(deadline.remainingTime())));
    } while (ack.cumulative != fake.nextSeq);
}

// ---------------------------------------------------------------- ends

enum class Ending { OpenerDisconnects, AcceptorDisconnects, BothDisconnect, OpenerDestroyed, PeerFallsSilent };
Q_DECLARE_METATYPE(Ending)

void TestUdpConnection::endSeenOnceAtEachEnd_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("opener disconnects") << Ending::OpenerDisconnects;
    QTest::newRow("acceptor disconnects") << Ending::AcceptorDisconnects;
    QTest::newRow("both disconnect, from several threads") << Ending::BothDisconnect;
    QTest::newRow("opener destroyed") << Ending::OpenerDestroyed;
    QTest::newRow("peer falls silent") << Ending::PeerFallsSilent;
}

void TestUdpConnection::endSeenOnceAtEachEnd()
{
    QFETCH(Ending, ending);
    if (ending == Ending::PeerFallsSilent) {
        MondrelTimeouts timeouts;
        // Fast heartbeats and a 1500 ms silence limit, so the silent-peer row ends quickly.
        timeouts.heartBeatInterval = 100;
        timeouts.heartBeatSilence = 1500;
        MondrelTimeouts::set(timeouts);
    }
    std::shared_ptr<End> accepted;
    bool opened = false;
    std::shared_ptr<End> opener = openPair(m_public, &accepted, &opened);
    QVERIFY(opened);
    QVERIFY(accepted->joined.get());

    // Never answered: the end must wake it long before its own limit.
    UdpConnection* link = opener->link.data();
    // Sent from the thread pool with a 60 s limit that no row should reach.
    QFuture<MtkConfig> waiting =
        QtConcurrent::run([link] { return link->sendCommand(request(QStringLiteral("hold")), 60000); });
    // Waits until the request is held, so it is in flight before the ending begins.
    QTRY_COMPARE(accepted->heldCount(), 1);

    switch (ending) {
    case Ending::OpenerDisconnects:
        // Called twice; the second call must not announce a second end.
        link->disconnectFromHost();
        link->disconnectFromHost();
        break;
    case Ending::AcceptorDisconnects:
        accepted->link->disconnectFromHost();
        break;
    case Ending::BothDisconnect: {
        // Eight disconnects at once, four per end.
        QList<QFuture<void>> closers;
        for (int i = 0; i < 4; ++i) {
            closers << QtConcurrent::run([link] { link->disconnectFromHost(); });
            closers << QtConcurrent::run([accepted] { accepted->link->disconnectFromHost(); });
        }
        for (QFuture<void>& closer : closers)
            closer.waitForFinished();
        break;
    }
    case Ending::OpenerDestroyed:
        // Gone without a signal of its own; its waiter wakes and the other end hears of it.
        opener->link.reset();
        break;
    case Ending::PeerFallsSilent:
        // Dropping every datagram, so neither end hears from the other and both must end through
        // silence.
        accepted->link->setDropEveryNthDatagram(1);
        break;
    }

    // The held request wakes because the link ended, long before its 60 s limit.
    QTRY_VERIFY(waiting.isFinished());
    QCOMPARE(waiting.result().size(), 0);
    // Exactly one end announcement, whichever way the link ended.
    QTRY_COMPARE(accepted->ended.load(), 1);
    QVERIFY(!accepted->link->isConnected());
    if (opener->link) {
        QTRY_COMPARE(opener->ended.load(), 1);
        QVERIFY(!opener->link->isConnected());
        // Disconnecting after the end must not announce it again.
        opener->link->disconnectFromHost();
        QCOMPARE(opener->link->sendCommand(request(QStringLiteral("echo")), 100).size(), 0);
    } else {
        // A destroyed link announced nothing of its own.
        QCOMPARE(opener->ended.load(), 0);
    }
    // After one more disconnect and a drained strand, the counts must still be unchanged.
    accepted->link->disconnectFromHost();
    flushIo();
    QCOMPARE(accepted->ended.load(), 1);
    QCOMPARE(opener->ended.load(), opener->link ? 1 : 0);
}

void TestUdpConnection::blockingCallsOnIoThreadFail()
{
    // -1 means the posted handler has not run yet.
    std::atomic<int> results{-1};
    auto fresh = newEnd();
    fresh->link->setKeys(m_private, m_public);
    UdpConnection* link = fresh->link.data();
    const QString address = m_address;
    // Both calls run on the strand, i.e. on the io thread.
    boost::asio::post(m_tower->getStrand(), [&results, link, address] {
        const bool opened = link->connectToHost(freshSession(), address, Opener, Acceptor, QByteArray("key"), false);
        const bool joined = link->connectToHost(Opener, address, Acceptor, freshSession());
        // Bit 1 means the open succeeded and bit 2 the join; 0 means both returned false, 3 both
        // true.
        results = (opened ? 1 : 0) + (joined ? 2 : 0);
    });
    // Had either waited for the io thread it runs on, this would never finish.
    QTRY_VERIFY(results.load() >= 0);
    QCOMPARE(results.load(), 0);
    // The open was refused before the meeting point told any peer.
    QCOMPARE(acceptedCount(), 0);
}

int main(int argc, char** argv)
{
    // Keeps the crypto library initialised for the whole run.
    QCA::Initializer qca;
    // XDG data and config paths point into a temporary directory, which is removed when main
    // returns.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication app(argc, argv);
    TestUdpConnection test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_udpconnection.moc"
