// The peer connection layer against the stand-in, in one process: the hub's
// pool speaks for alice, a second pool on its own thread for bob, and the
// test itself plays whatever else the other end must be (a raw link, a peer
// that hands out odd challenges, a listener that is taken).

#include "testmessages.h"
#include "freeport.h"
#include "commandrecord.h"
#include "connectionsthread.h"
#include "iocommandstower.h"
#include "ioservicethread.h"
#include "isolatedtestmain.h"
#include "linklimits.h"
#include "peerpool.h"
#include "mainclass.h"
#include "mondreltimeouts.h"
#include "ombrixaccount.h"
#include "peertimeouts.h"
#include "standincontrol.h"
#include "tcpacceptor.h"
#include "tcpconnection.h"
#include "threadhold.h"
#include "udpconnection.h"
#include "udptower.h"
#include "vcryptography.h"
#include "vservercommands.h"
#include "vsignalsdispatcher.h"
#include "vtcpserver.h"
#include "workingthread.h"

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtEndian>
#include <QUuid>
#include <QtConcurrent>
#include <QtCrypto>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Runs alice's and bob's connection pools against one standin server in a single process.
// initTestCase starts the server with three users and opens alice's account in the hub's
// ConnectionsThread with its TCP listener. It also runs a PeerPool for bob on the hub's io service
// and logs both users in, so the server knows each one's host port. init restores the shared knobs
// before every test, and most tests then call closeAliceLinks so the pool must build a fresh link.
// Which routine built a link is read from captured messages starting with "connected ", and each
// record is checked where it lands in the receiver's command tower, by the Ombrix:: tags the pool
// puts on it.
const QString Alice = QStringLiteral("alice");
const QString Bob = QStringLiteral("bob");
const QString Carol = QStringLiteral("carol");

// keepMessage appends under this lock from whatever thread logs, while the test thread reads or
// clears the list, so every access goes through it.
QMutex g_logLock;
QStringList g_log;
// The handler that was in place before keepMessage; every message is still passed on to it, and
// cleanupTestCase puts it back.
QtMessageHandler g_previousHandler = nullptr;

// Keeps every message, so a test can see which routine made a link.
void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker locker(&g_logLock);
        g_log << message;
    }
    // The lock is released before forwarding, so the previous handler runs without holding
    // g_logLock.
    forwardToTestLog(g_previousHandler, type, context, message);
}

// Called from init and again right before the step under test, so loggedLike sees only messages
// from that step.
void clearLog()
{
    QMutexLocker locker(&g_logLock);
    g_log.clear();
}

// Returns every captured message with the given prefix, in logging order and with repeats kept; an
// empty list means nothing matched.
QStringList loggedLike(const QString& start)
{
    QMutexLocker locker(&g_logLock);
    QStringList found;
    for (const QString& line : qAsConst(g_log)) {
        if (line.startsWith(start))
            found << line;
    }
    return found;
}

// The record with that id out of a mailbox, waiting a little for it.
MtkConfig takeInput(IOCommandsTower* tower, const QString& id, int ms = 10000)
{
    // qWaitFor spins the event loop between tries, so slots queued on this thread keep running
    // while the record is awaited.
    MtkConfig found;
    const bool arrived = QTest::qWaitFor([&] {
        found = tower->takeInputCommand(id);
        return found.size() > 0;
    }, ms);
    // On timeout the caller gets an empty record, which is why callers test size() > 0 before
    // comparing tags.
    return arrived ? found : MtkConfig();
}

quint16 freeTcpPort(const QString& address)
{
    // initTestCase rejects 0 and two equal ports, so alice's and bob's listeners never share a
    // port.
    return quint16(freePort(QHostAddress(address)));
}

// Resident memory of a process, in KiB; -1 when it cannot be read.
qint64 residentKiB(qint64 pid)
{
    // Read from the Linux proc file system; a file that cannot be opened gives -1, which the flood
    // test's baseline check turns into a failure.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:\t  5120 kB" becomes "\t  5120 kB" after mid(6), then "5120 kB" after
    // trimming, and its first space-separated field gives 5120; text that does not parse gives 0
    // from toLongLong.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    // No VmRSS line at all also yields -1.
    return -1;
}

// Strangers that connect and announce a frame they never send: half of
// them far more than anyone takes before a login, half just within that,
// trickling a little of it. The sockets stay open as long as the list lives.
std::vector<std::unique_ptr<QTcpSocket>> hogLinks(const QString& address, quint16 port, int count)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < count; ++i) {
        // Odd indexes announce 16 * 1024 * 1024 + 16 = 16777232 bytes, even ones 16 bytes under
        // LinkLimits::MaxFrameUnverified, so a count of 160 makes 80 of each.
        const quint32 announced = i % 2 ? 16 * 1024 * 1024 + 16 : LinkLimits::MaxFrameUnverified - 16;
        QByteArray bytes(4, '\0');
        // The length goes big-endian into the four leading bytes, so 16777232 is written as 01 00
        // 00 10, followed by 1000 bytes of 'h' as the only part of the body that is ever sent.
        qToBigEndian<quint32>(announced, bytes.data());
        bytes += QByteArray(1000, 'h');
        sockets.emplace_back(new QTcpSocket);
        sockets.back()->connectToHost(QHostAddress(address), port);
        // A socket that does not connect within 5 s stays in the list unwritten.
        if (sockets.back()->waitForConnected(5000))
            sockets.back()->write(bytes);
    }
    // Flushing starts only after every connect has been tried, so the connects happen back to
    // back; each wait is capped at 1 s.
    for (auto& socket : sockets)
        socket->waitForBytesWritten(1000);
    return sockets;
}

quint16 freeUdpPort(const QString& address)
{
    // Binds an ephemeral port and frees it again when probe is destroyed, which yields a UDP port
    // that nothing answers on; 0 if the bind fails.
    QUdpSocket probe;
    return probe.bind(QHostAddress(address), 0) ? probe.localPort() : 0;
}

} // namespace

// A peer's listener that answers the challenge request with chosen bytes
// and records whether it was then asked to verify a signature.
struct OddChallengePeer
{
    // The acceptor runs on the given io context and strand, the same ones the pool's own links use
    // in the test.
    OddChallengePeer(boost::asio::io_context& io, boost::asio::io_context::strand& strand)
        : acceptor(io, strand)
    {
    }

    TcpAcceptor acceptor;
    // Guards challenge, signature and links, which the per-link handler touches from the io side
    // while the test reads them.
    QMutex lock;
    // Returned as the authstring to every User::GetAuthenticationString request, whatever its
    // size.
    QByteArray challenge;
    // The authstring carried by the most recent User::AuthenticateUser request.
    QByteArray signature;
    // Atomic, so the test can read it without taking lock.
    std::atomic<bool> askedToVerify{false};
    // Holds each accepted link, keeping it alive until the test clears the list after closing the
    // acceptor.
    QList<QSharedPointer<TcpConnection>> links;
};

// QtTest runs the private slots in the order they are declared, and open links, bob's advertised
// port and the timeouts carry over from one test to the next unless init or the test resets them.
class TestPeerConnections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void routinePaths_data();
    void routinePaths();
    void serverLinkRecordsAreTaggedAsSuch();
    void authenticationTable_data();
    void authenticationTable();
    void acknowledgementsDoNotWaitForThePoolsThread();
    void udpAcceptorTrustsOnlyAProof();
    void challengesOfOtherSizesAreNotSigned_data();
    void challengesOfOtherSizesAreNotSigned();
    void oneRoutineForTwoSendsToOneUser();
    void sendByClosedConnectionIdFallsBack();
    void asynchronousCreationIsAnnounced();
    void poolOfItsOwnAnswersOnItsSignal();
    void loggedOutPoolMakesNoLinks();
    void idleLinksAreClosed();
    void listenerThatCannotBindIsReported();
    void strangersHoldingLinksOpenCostLittle();

private:
    QSharedPointer<OmbrixAccount> account(const QString& user);
    QSharedPointer<TcpConnection> newLink();
    QSharedPointer<TcpConnection> logIn(const QSharedPointer<OmbrixAccount>& account, const QString& password);
    bool setBobHostPort(quint16 port);
    QSharedPointer<TcpConnection> linkToAliceListener();
    static bool signIn(MondrelConnection* link, const QSharedPointer<OmbrixAccount>& as);
    static bool pingPong(MondrelConnection* link);
    void closeAliceLinks();

    QTemporaryDir m_home;
    // Started in initTestCase with alice, bob and carol and stopped last in cleanupTestCase; every
    // login and server look-up goes to it.
    StandinProcess m_standin;
    QString m_address;
    // Obtained from MainClass::instance and not owned here; shut down in cleanupTestCase after
    // everything that uses its io service has been released.
    MainClass* m_hub = nullptr;
    // Alice's pool, taken from the hub; it owns the TCP listener on m_alicePort and the UDP tower
    // whose strand newLink reuses.
    QSharedPointer<ConnectionsThread> m_pool;
    QSharedPointer<OmbrixAccount> m_alice;
    QSharedPointer<OmbrixAccount> m_bob;
    QSharedPointer<OmbrixAccount> m_carol;
    // Bob's pool, tower and listener; it runs on the hub's io service, so it is reset before the
    // hub shuts down.
    std::unique_ptr<PeerPool> m_bobSide;
    // Each user's own login to the server, made apart from the pools; the server's pushed notices
    // arrive on them.
    QSharedPointer<TcpConnection> m_aliceMain;
    QSharedPointer<TcpConnection> m_bobMain;
    // Guards m_alicePushes, which the handler on alice's server link fills and
    // serverLinkRecordsAreTaggedAsSuch scans.
    QMutex m_pushLock;
    QList<MtkConfig> m_alicePushes;
    quint16 m_alicePort = 0;
    quint16 m_bobPort = 0;
    // The timeouts found at start, put back in cleanupTestCase after linkSetup has been shortened.
    MondrelTimeouts m_libraryTimeouts;
};

void TestPeerConnections::initTestCase()
{
    // Installed before anything else runs, so messages from start-up are captured too.
    g_previousHandler = qInstallMessageHandler(keepMessage);
    // The passwords follow the user + "-pw" pattern that account() relies on to open each account.
    const QJsonObject fixture{{QStringLiteral("users"),
                               QJsonArray{StandinProcess::user(Alice, QStringLiteral("alice-pw")),
                                          StandinProcess::user(Bob, QStringLiteral("bob-pw")),
                                          StandinProcess::user(Carol, QStringLiteral("carol-pw"))}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();
    m_address = m_standin.address();

    // A UDP meeting that nobody answers gives up within this.
    m_libraryTimeouts = MondrelTimeouts::get();
    // Only linkSetup is shortened, to 2000 ms; the rest of the library's values stay as found.
    MondrelTimeouts shorter = m_libraryTimeouts;
    shorter.linkSetup = 2000;
    MondrelTimeouts::set(shorter);

    // Each account is opened from the standin's "accounts" listing; a null pointer fails the
    // QVERIFY below.
    m_alice = account(Alice);
    m_bob = account(Bob);
    m_carol = account(Carol);
    QVERIFY(m_alice && m_bob && m_carol);
    m_alicePort = freeTcpPort(m_address);
    m_bobPort = freeTcpPort(m_address);
    QVERIFY(m_alicePort && m_bobPort && m_alicePort != m_bobPort);
    // Alice's pool binds exactly this port, which listenerThatCannotBindIsReported relies on when
    // it takes the port first.
    m_alice->setSetting(QStringLiteral("servers/tcpport"), QByteArray::number(m_alicePort));
    m_bob->setSetting(QStringLiteral("servers/tcpport"), QByteArray::number(m_bobPort));

    m_hub = MainClass::instance();
    m_hub->setAccount(m_alice);
    m_pool = m_hub->connectionsThread();
    // The pool must be ready before any call; setLoggedOut(false) then allows it to make links,
    // which it refuses while logged out.
    QVERIFY(m_pool->waitForReady(10000));
    m_pool->setLoggedOut(false);
    // The listen address must be set before startTcpServer, so alice's listener is on the same
    // address the server hands out.
    m_pool->getTcpServer()->setListenAddress(m_address);
    QVERIFY(m_pool->startTcpServer());

    // Bob's pool shares the hub's io service but holds bob's account, so the two pools prove
    // different identities to each other.
    m_bobSide.reset(new PeerPool(m_hub->ioService(), m_bob));
    m_bobSide->start();
    QVERIFY(m_bobSide->listenOn(m_address));

    // Both logins go to the server port with the server's key; a failed connect or login gives a
    // null link and the QVERIFY below stops the run.
    m_aliceMain = logIn(m_alice, QStringLiteral("alice-pw"));
    m_bobMain = logIn(m_bob, QStringLiteral("bob-pw"));
    QVERIFY(m_aliceMain && m_bobMain);
    // What the server tells bob is handled as the host would: on bob's side.
    ConnectionsThread* bobPool = m_bobSide->pool.get();
    TcpConnection* bobMain = m_bobMain.data();
    // The notice is taken by id with a 1 s wait; tunnel invitations and UDP invitations go to
    // bob's pool, which joins them with the given ids and sender, and any other command is
    // ignored.
    connect(bobMain, &MondrelConnection::signalCommandReceived, bobPool, [bobMain, bobPool](QString id, QString) {
        const MtkConfig notice = bobMain->getCommand(id, 1000);
        const QString command = notice.gv(QStringLiteral("command"));
        if (command == QLatin1String("Local::InitTunnelConnection"))
            bobPool->acceptTunnelConnection(notice.gv(QStringLiteral("tunelid")), notice.gv(QStringLiteral("sender")));
        else if (command == QLatin1String("Local::InitUdpConnection"))
            bobPool->acceptUdpConnection(notice.gv(QStringLiteral("sender")), notice.gv(QStringLiteral("sessionid")));
    });
    TcpConnection* aliceMain = m_aliceMain.data();
    // Alice's notices are only stored, so serverLinkRecordsAreTaggedAsSuch itself decides when
    // alice answers a tunnel invitation.
    connect(aliceMain, &MondrelConnection::signalCommandReceived, this, [this, aliceMain](QString id, QString) {
        const MtkConfig notice = aliceMain->getCommand(id, 1000);
        QMutexLocker locker(&m_pushLock);
        m_alicePushes << notice;
    });
    // SendHostInformation returns an empty reply on failure; the server uses this address and port
    // when a peer asks how to reach alice.
    QVERIFY(!VServerCommands::SendHostInformation(m_address + QLatin1Char(','), m_alicePort, m_aliceMain).isEmpty());
    // Bob's advertised port is the value tests replace and init restores.
    QVERIFY(setBobHostPort(m_bobPort));
}

void TestPeerConnections::cleanupTestCase()
{
    // Both timeout sets are put back, since idleLinksAreClosed changes PeerTimeouts and the
    // constructor defaults are used again here.
    MondrelTimeouts::set(m_libraryTimeouts);
    PeerTimeouts::set(PeerTimeouts());
    // The handlers on the server links are disconnected first, so no late notice reaches the
    // fixture or bob's pool while they are being torn down.
    if (m_aliceMain)
        m_aliceMain->disconnect(this);
    if (m_bobMain && m_bobSide)
        m_bobMain->disconnect(m_bobSide->pool.get());
    // Teardown order: bob's pool, the server links, the pool reference, then the hub, the standin,
    // and finally the message handler.
    m_bobSide.reset();
    m_aliceMain.reset();
    m_bobMain.reset();
    m_pool.reset();
    if (m_hub)
        m_hub->shutdown();
    m_standin.stop();
    qInstallMessageHandler(g_previousHandler);
}

void TestPeerConnections::init()
{
    // routinePaths points UDP meetings at a dead port; a test that returns early on a failed check
    // would otherwise leave it that way for the next one.
    UdpConnection::setMeetingPort(2004);
    // Drops hooks such as the refusals that challengesOfOtherSizesAreNotSigned installs.
    m_standin.control().clearHooks();
    // Advertises bob's real listener again after tests that point the server at another port.
    QVERIFY(setBobHostPort(m_bobPort));
    // Cleared last, so messages from this setup are not counted by the test.
    clearLog();
}

QSharedPointer<OmbrixAccount> TestPeerConnections::account(const QString& user)
{
    // Matches the password scheme of the fixture in initTestCase.
    const QString password = user + QStringLiteral("-pw");
    // Names are compared case-insensitively, and each matching entry is tried until one opens with
    // the password; a null pointer comes back if none does.
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("accounts"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString().compare(user, Qt::CaseInsensitive) != 0)
            continue;
        QSharedPointer<OmbrixAccount> opened(new OmbrixAccount);
        if (opened->openAccount(entry.toObject().value(QStringLiteral("account")).toString(), password, true))
            return opened;
    }
    return QSharedPointer<OmbrixAccount>();
}

QSharedPointer<TcpConnection> TestPeerConnections::newLink()
{
    // Each test link runs on the hub's io service and the UDP tower's strand, the same executor
    // the pool uses.
    return QSharedPointer<TcpConnection>(
        new TcpConnection(m_hub->ioService(), m_pool->getUdpTower()->getStrand()));
}

QSharedPointer<TcpConnection> TestPeerConnections::logIn(const QSharedPointer<OmbrixAccount>& account,
                                                         const QString& password)
{
    const QSharedPointer<TcpConnection> link = newLink();
    // A failure to connect, or a refused login, gives a null pointer rather than a half-open link.
    if (!link->connectToHost(m_address, QStringLiteral("2004"), m_standin.serverKey())
        || !VServerCommands::Login(account->getUserName(), password, link))
        return QSharedPointer<TcpConnection>();
    return link;
}

bool TestPeerConnections::setBobHostPort(quint16 port)
{
    return !VServerCommands::SendHostInformation(m_address + QLatin1Char(','), port, m_bobMain).isEmpty();
}

QSharedPointer<TcpConnection> TestPeerConnections::linkToAliceListener()
{
    const QSharedPointer<TcpConnection> link = newLink();
    // The listener must present alice's public key. The link is then encrypted but anonymous to
    // alice until signIn proves who is calling.
    if (!link->connectToHost(m_address, QString::number(m_alicePort), m_alice->getPublicKey()))
        return QSharedPointer<TcpConnection>();
    return link;
}

bool TestPeerConnections::signIn(MondrelConnection* link, const QSharedPointer<OmbrixAccount>& as)
{
    // The challenge is fetched from the far end, signed with the given account's private key, and
    // sent with that account's name; the far end's verdict is returned.
    const QByteArray challenge = VServerCommands::GetAuthenticationString(link);
    return VServerCommands::VerifyUser(as->getUserName(),
                                       VCryptography::SignMessageRSASHA(as->getPrivateKey(), challenge), link);
}

bool TestPeerConnections::pingPong(MondrelConnection* link)
{
    // The pong must carry the ping's ID and a passing result. Tests send it after pushCommand so
    // that, once it returns, the records pushed before it have been handled.
    const MtkConfig ping = commandRecord(QStringLiteral("ping"));
    const MtkConfig pong = link->sendCommand(ping, 10000);
    return pong.gv(QStringLiteral("command")) == QLatin1String("pong")
        && pong.gv(QStringLiteral("ID")) == ping.gv(QStringLiteral("ID")) && pong.checkResult();
}

void TestPeerConnections::closeAliceLinks()
{
    m_pool->closeAllConnections();
    // Waits until alice's pool has neither a peer link nor a server link to bob, so the next
    // getOrCreateConnection must build one.
    QTRY_VERIFY(!m_pool->hasActiveConnection(Bob, false) && !m_pool->hasActiveConnection(Bob, true));
}

void TestPeerConnections::routinePaths_data()
{
    // Each row gives the peer, whether bob's advertised port reaches his listener, whether the UDP
    // meeting port answers, and the single "connected ..." message expected; an empty path means
    // no link at all.
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("tcpReachable");
    QTest::addColumn<bool>("udpWorks");
    QTest::addColumn<QString>("path");
    QTest::newRow("direct tcp") << Bob << true << true << "connected tcp direct";
    QTest::newRow("tcp port unreachable: udp") << Bob << false << true << "connected udp direct";
    QTest::newRow("udp failing as well: tunnel") << Bob << false << false << "connected tcp tunnel";
    QTest::newRow("peer off-line: nothing tried") << Carol << true << true << "";
}

void TestPeerConnections::routinePaths()
{
    QFETCH(QString, peer);
    QFETCH(bool, tcpReachable);
    QFETCH(bool, udpWorks);
    QFETCH(QString, path);

    closeAliceLinks();
    if (!tcpReachable)
        QVERIFY(setBobHostPort(freeTcpPort(m_address)));
    if (!udpWorks)
        UdpConnection::setMeetingPort(freeUdpPort(m_address));
    clearLog();
    // The second argument false asks for a link to the peer itself, as opposed to one through the
    // server.
    const QString id = m_pool->getOrCreateConnection(peer, false, true);
    // Restored at once, so the record exchange below and later tests use the working meeting port.
    UdpConnection::setMeetingPort(2004);

    // Through a tunnel bob's side says the same when it joins.
    QStringList made = loggedLike(QStringLiteral("connected "));
    // Duplicates are dropped so a tunnel counts once, while any second, different path would still
    // fail the comparison.
    made.removeDuplicates();
    QCOMPARE(made, path.isEmpty() ? QStringList() : QStringList{path});
    if (path.isEmpty()) {
        QVERIFY(id.isEmpty());
        QVERIFY(!m_pool->hasActiveConnection(peer, false));
        return;
    }
    QVERIFY(!id.isEmpty());
    // The new link counts as a peer link to bob, not a server link, and its idle time is below the
    // 1000000 reported for closed ids.
    QVERIFY(m_pool->isConnectionActive(id));
    QVERIFY(m_pool->hasActiveConnection(Bob, false));
    QVERIFY(!m_pool->hasActiveConnection(Bob, true));
    QVERIFY(m_pool->getConnectionIdleTime(id) < 1000000);

    // A plug-in record crosses it and arrives tagged as coming over a link to a user.
    MtkConfig out = commandRecord(QStringLiteral("Test:::hello"));
    // A forged sender is set here; at bob it must read Alice, the identity the link proved.
    out.sv(QStringLiteral("Ombrix::sender"), QStringLiteral("mallory"));
    m_hub->commandTower()->putOutputCommand(out, Bob, false, id);
    const MtkConfig atBob = takeInput(&m_bobSide->tower, out.gv(QStringLiteral("ID")));
    QVERIFY(atBob.size() > 0);
    QCOMPARE(atBob.gv(QStringLiteral("Ombrix::sender")), Alice);
    // "0" marks a record that came over a peer link; serverLinkRecordsAreTaggedAsSuch expects "1"
    // for the server link.
    QCOMPARE(atBob.gv(QStringLiteral("Ombrix::connection")), QStringLiteral("0"));
    const QString bobSideId = atBob.gv(QStringLiteral("Ombrix::connectionID"));
    QVERIFY(!bobSideId.isEmpty());
    QVERIFY(m_bobSide->pool->isConnectionActive(bobSideId));

    // Bob answers over the very link the record came by.
    const MtkConfig answer = commandRecord(QStringLiteral("Test:::answer"));
    // Addressed by bob's own id for the link, so the reply must come back on the same link and
    // carry alice's id for it.
    m_bobSide->tower.putOutputCommand(answer, Alice, false, bobSideId);
    const MtkConfig atAlice = takeInput(m_hub->commandTower(), answer.gv(QStringLiteral("ID")));
    QVERIFY(atAlice.size() > 0);
    QCOMPARE(atAlice.gv(QStringLiteral("Ombrix::sender")), Bob);
    QCOMPARE(atAlice.gv(QStringLiteral("Ombrix::connection")), QStringLiteral("0"));
    QCOMPARE(atAlice.gv(QStringLiteral("Ombrix::connectionID")), id);

    m_pool->closeConnection(id);
    QVERIFY(!m_pool->isConnectionActive(id));
    // A closed id is no longer active and reports 1000000 as its idle time.
    QCOMPARE(m_pool->getConnectionIdleTime(id), 1000000);
    // Closing on alice's side must also end the link on bob's side.
    QTRY_VERIFY(!m_bobSide->pool->isConnectionActive(bobSideId));
}

void TestPeerConnections::serverLinkRecordsAreTaggedAsSuch()
{
    closeAliceLinks();
    // With true as the second argument the pool builds a link through the server, logged as
    // "connected tcp server".
    const QString id = m_pool->getOrCreateConnection(Bob, true, true);
    QVERIFY(!id.isEmpty());
    QCOMPARE(loggedLike(QStringLiteral("connected ")), QStringList{"connected tcp server"});
    QVERIFY(m_pool->hasActiveConnection(Bob, true));
    QVERIFY(!m_pool->hasActiveConnection(Bob, false));

    // The server relays onto this link what a tunnel brings: bob opens one to
    // alice, and alice's answer to the server goes out over the server link.
    const QSharedPointer<TcpConnection> bobLink = newLink();
    QVERIFY(bobLink->connectToHost(m_address, QStringLiteral("2004"), m_standin.serverKey()));
    // Bob signs in to the server on a fresh link by signing its challenge, apart from his main
    // login.
    QVERIFY(signIn(bobLink.data(), m_bob));
    {
        // Cleared so only invitations caused by this tunnel are found.
        QMutexLocker locker(&m_pushLock);
        m_alicePushes.clear();
    }
    // InitTunnelConnection waits for alice to join, so it runs on another thread while this one
    // answers the invitation.
    QFuture<bool> opened = QtConcurrent::run([bobLink] {
        return VServerCommands::InitTunnelConnection(Bob, Alice, bobLink);
    });
    QString tunnelId;
    // The last tunnel invitation seen supplies the id; the check repeats until one has arrived.
    QTRY_VERIFY([&] {
        QMutexLocker locker(&m_pushLock);
        for (const MtkConfig& notice : qAsConst(m_alicePushes)) {
            if (notice.gv(QStringLiteral("command")) == QLatin1String("Local::InitTunnelConnection"))
                tunnelId = notice.gv(QStringLiteral("tunelid"));
        }
        return !tunnelId.isEmpty();
    }());
    // Alice joins by sending Server::AcceptTunnelConnection over her server link, named by id with
    // true.
    MtkConfig join = commandRecord(QStringLiteral("Server::AcceptTunnelConnection"));
    join.sv(QStringLiteral("tunelid"), tunnelId);
    m_hub->commandTower()->putOutputCommand(join, Bob, true, id);
    opened.waitForFinished();
    QVERIFY(opened.result());

    const MtkConfig relayed = commandRecord(QStringLiteral("Test:::fromtheserver"));
    // Pushed into bob's end of the tunnel; the server relays it onto alice's server link, so it
    // arrives tagged with Bob as sender, connection "1" and the server link's id.
    bobLink->pushCommand(relayed);
    const MtkConfig atAlice = takeInput(m_hub->commandTower(), relayed.gv(QStringLiteral("ID")));
    QVERIFY(atAlice.size() > 0);
    QCOMPARE(atAlice.gv(QStringLiteral("Ombrix::sender")), Bob);
    QCOMPARE(atAlice.gv(QStringLiteral("Ombrix::connection")), QStringLiteral("1"));
    QCOMPARE(atAlice.gv(QStringLiteral("Ombrix::connectionID")), id);
    bobLink->disconnectFromHost();
    m_pool->closeConnection(id);
}

void TestPeerConnections::authenticationTable_data()
{
    // Columns: whether a challenge is requested, whether a wrong attempt spends it first, which
    // fields the request carries, the claimed name, whose key signs, and the expected result.
    QTest::addColumn<bool>("askChallenge");
    QTest::addColumn<bool>("spendChallengeFirst");
    QTest::addColumn<bool>("withName");
    QTest::addColumn<bool>("withSignature");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("signer");
    QTest::addColumn<bool>("accepted");
    // Only the last row is accepted. "challenge already spent" signs the right challenge after a
    // failed attempt, and "no challenge issued" signs random bytes never handed out.
    QTest::newRow("no username") << true << false << false << true << Bob << Bob << false;
    QTest::newRow("no authstring") << true << false << true << false << Bob << Bob << false;
    QTest::newRow("unknown user") << true << false << true << true << "nobody" << Bob << false;
    QTest::newRow("bad signature") << true << false << true << true << Bob << Carol << false;
    QTest::newRow("no challenge issued") << false << false << true << true << Bob << Bob << false;
    QTest::newRow("challenge already spent") << true << true << true << true << Bob << Bob << false;
    QTest::newRow("valid") << true << false << true << true << Bob << Bob << true;
}

void TestPeerConnections::authenticationTable()
{
    QFETCH(bool, askChallenge);
    QFETCH(bool, spendChallengeFirst);
    QFETCH(bool, withName);
    QFETCH(bool, withSignature);
    QFETCH(QString, name);
    QFETCH(QString, signer);
    QFETCH(bool, accepted);

    QMutex partsLock;
    QList<MtkConfig> parts;
    // Collects the buffered parts the pool hands on from proven links; it refers to locals of this
    // test and is replaced at the end.
    m_pool->setBufferedCommandHandler([&](const MtkConfig& part) {
        QMutexLocker locker(&partsLock);
        parts << part;
    });
    const QSharedPointer<TcpConnection> link = linkToAliceListener();
    QVERIFY(link);

    // Before anything is proved, nothing gets through.
    MtkConfig early = commandRecord(QStringLiteral("Test:::early"));
    // Pushed before any proof; the ping behind it confirms it was handled and never reached the
    // tower.
    link->pushCommand(early);
    QVERIFY(pingPong(link.data()));
    QCOMPARE(m_hub->commandTower()->takeInputCommand(early.gv(QStringLiteral("ID"))).size(), 0);

    // Random bytes are signed in the row where no challenge was requested; otherwise the
    // listener's own challenge replaces them.
    QByteArray challenge = VCryptography::GenerateRandom();
    if (askChallenge) {
        challenge = VServerCommands::GetAuthenticationString(link);
        // An issued challenge always has exactly VCryptography::ChallengeSize bytes.
        QCOMPARE(challenge.size(), VCryptography::ChallengeSize);
    }
    if (spendChallengeFirst) {
        // A request with a bogus authstring must fail; the row then checks that the challenge
        // cannot be reused.
        MtkConfig wrong = commandRecord(QStringLiteral("User::AuthenticateUser"));
        wrong.sv(QStringLiteral("username"), Bob);
        wrong.SetValue(QStringLiteral("authstring"), QByteArray("not a signature"));
        QVERIFY(!link->sendCommand(wrong, 10000).checkResult());
    }
    const QSharedPointer<OmbrixAccount> key = signer == Bob ? m_bob : m_carol;
    MtkConfig request = commandRecord(QStringLiteral("User::AuthenticateUser"));
    if (withName)
        request.sv(QStringLiteral("username"), name);
    if (withSignature)
        request.SetValue(QStringLiteral("authstring"), VCryptography::SignMessageRSASHA(key->getPrivateKey(), challenge));
    const MtkConfig reply = link->sendCommand(request, 10000);
    // The reply echoes the request's ID and command whatever the outcome; only checkResult differs
    // between rows.
    QCOMPARE(reply.gv(QStringLiteral("ID")), request.gv(QStringLiteral("ID")));
    QCOMPARE(reply.gv(QStringLiteral("command")), QStringLiteral("User::AuthenticateUser"));
    QCOMPARE(reply.checkResult(), accepted);

    // A plug-in record and a buffered part, then a ping behind them: once
    // the answer is back, both have been dealt with.
    MtkConfig plugin = commandRecord(QStringLiteral("Test:::hello"));
    // Forged sender and connection tags must be replaced by Bob and "0" once bob is proven, and
    // the record must be dropped otherwise.
    plugin.sv(QStringLiteral("Ombrix::sender"), QStringLiteral("mallory"));
    plugin.sv(QStringLiteral("Ombrix::connection"), QStringLiteral("1"));
    link->pushCommand(plugin);
    MtkConfig part = commandRecord(QStringLiteral("User::bufferedCommand"));
    part.sv(QStringLiteral("commandid"), QStringLiteral("{c}"));
    link->pushCommand(part);
    QVERIFY(pingPong(link.data()));

    const MtkConfig handed = m_hub->commandTower()->takeInputCommand(plugin.gv(QStringLiteral("ID")));
    // Held while parts is read, because the handler may still append from another thread.
    QMutexLocker locker(&partsLock);
    if (!accepted) {
        QCOMPARE(handed.size(), 0);
        QVERIFY(parts.isEmpty());
    } else {
        QCOMPARE(handed.gv(QStringLiteral("Ombrix::sender")), Bob);
        QCOMPARE(handed.gv(QStringLiteral("Ombrix::connection")), QStringLiteral("0"));
        QVERIFY(!handed.gv(QStringLiteral("Ombrix::connectionID")).isEmpty());
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.first().gv(QStringLiteral("commandid")), QStringLiteral("{c}"));
        QCOMPARE(parts.first().gv(QStringLiteral("Ombrix::sender")), Bob);
        QCOMPARE(parts.first().gv(QStringLiteral("Ombrix::connectionID")),
                 handed.gv(QStringLiteral("Ombrix::connectionID")));
    }
    locker.unlock();
    // The handler refers to partsLock and parts on this stack frame, so it is replaced with an
    // empty one before they go out of scope.
    m_pool->setBufferedCommandHandler(PeerContext::BufferedCommandHandler());
    link->disconnectFromHost();
}

// An acknowledgement of a part we sent only wakes the sender waiting for it:
// it reaches it while the pool's own thread, where accepted links' parts are
// rebuilt, is busy. A part still waits for that thread, behind it.
void TestPeerConnections::acknowledgementsDoNotWaitForThePoolsThread()
{
    QMutex lock;
    QStringList handed;
    // Records the ID of each record handed on, in order, so the test can tell whether the
    // acknowledgement came before the part.
    m_pool->setBufferedCommandHandler([&](const MtkConfig& record) {
        QMutexLocker locker(&lock);
        handed << record.gv(QStringLiteral("ID"));
    });
    // Resets the handler on every way out, including a failed check, because it refers to locals
    // of this test.
    auto unset = qScopeGuard([this] { m_pool->setBufferedCommandHandler(PeerContext::BufferedCommandHandler()); });
    const QSharedPointer<TcpConnection> link = linkToAliceListener();
    QVERIFY(link);
    QVERIFY(signIn(link.data(), m_bob));
    // Behind the sign-in's handling on that thread, so nothing is left there.
    QObject* holder = new QObject;
    // The holder lives on the pool's thread, so holding it occupies that thread until release.
    holder->moveToThread(m_pool.data());
    ThreadHold busy;
    QVERIFY(busy.hold(holder));

    MtkConfig ack = commandRecord(QStringLiteral("User::bufferedCommand"));
    // The acknowledgement carries a response and no commandid, unlike the part pushed later.
    ack.sv(QStringLiteral("response"), QStringLiteral("ok"));
    link->pushCommand(ack);
    const auto handedOn = [&] {
        QMutexLocker locker(&lock);
        return handed;
    };
    // It must be handed on while the pool's thread is still held.
    QTRY_COMPARE_WITH_TIMEOUT(handedOn(), QStringList{ack.gv(QStringLiteral("ID"))}, 10000);
    MtkConfig part = commandRecord(QStringLiteral("User::bufferedCommand"));
    part.sv(QStringLiteral("commandid"), QStringLiteral("{c}"));
    link->pushCommand(part);
    // After release, the part queued behind the hold follows, so the list grows to both IDs in
    // that order.
    busy.release();
    QTRY_COMPARE_WITH_TIMEOUT(handedOn(), (QStringList{ack.gv(QStringLiteral("ID")), part.gv(QStringLiteral("ID"))}),
                              10000);
    // deleteLater runs on the pool's thread, where holder now lives.
    holder->deleteLater();
    link->disconnectFromHost();
}

void TestPeerConnections::udpAcceptorTrustsOnlyAProof()
{
    closeAliceLinks();
    // Bob's side must also have dropped its link to alice, so any link to alice found later is the
    // one made here.
    QTRY_VERIFY(!m_bobSide->pool->hasActiveConnection(Alice, false));
    // The meeting point takes an opener's name on its word: this one says it is alice.
    const QSharedPointer<UdpConnection> link(new UdpConnection(m_hub->ioService(), m_pool->getUdpTower()->getStrand()));
    QVERIFY(link->connectToHost(QUuid::createUuid().toString(), m_address, Alice, Bob, m_bob->getPublicKey(), false));
    const MtkConfig claimed = commandRecord(QStringLiteral("Test:::claimed"));
    link->pushCommand(claimed);
    // The ping proves the claimed record was processed; it must not reach bob's tower, nor may bob
    // register a link to alice.
    QVERIFY(pingPong(link.data()));
    QCOMPARE(m_bobSide->tower.takeInputCommand(claimed.gv(QStringLiteral("ID"))).size(), 0);
    QVERIFY(!m_bobSide->pool->hasActiveConnection(Alice, false));

    // Signing bob's challenge with alice's key is what makes it alice's link.
    QVERIFY(signIn(link.data(), m_alice));
    const MtkConfig proven = commandRecord(QStringLiteral("Test:::proven"));
    link->pushCommand(proven);
    const MtkConfig atBob = takeInput(&m_bobSide->tower, proven.gv(QStringLiteral("ID")));
    QCOMPARE(atBob.gv(QStringLiteral("Ombrix::sender")), Alice);
    QVERIFY(m_bobSide->pool->hasActiveConnection(Alice, false));
    link->disconnectFromHost();
}

void TestPeerConnections::challengesOfOtherSizesAreNotSigned_data()
{
    // Only a challenge of exactly 32 bytes may be signed; the key check row is 22 bytes of text
    // followed by 32, 54 in all.
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<bool>("signedByAlice");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("31 bytes") << QByteArray(31, 'x') << false;
    QTest::newRow("33 bytes") << QByteArray(33, 'x') << false;
    QTest::newRow("a key check's text") << QByteArray("mondrel tcp key check\n") + QByteArray(32, 'n') << false;
    QTest::newRow("32 bytes") << QByteArray(32, 'x') << true;
}

void TestPeerConnections::challengesOfOtherSizesAreNotSigned()
{
    QFETCH(QByteArray, challenge);
    QFETCH(bool, signedByAlice);

    closeAliceLinks();
    // Bob's address now leads to a peer that holds bob's key but picks its own challenge.
    OddChallengePeer peer(m_hub->ioService(), m_pool->getUdpTower()->getStrand());
    peer.challenge = challenge;
    // The peer holds bob's keys, so alice's connect to bob's advertised port succeeds and the
    // challenge step is reached.
    peer.acceptor.setKeys(m_bob->getPrivateKey(), m_bob->getPublicKey());
    OddChallengePeer* odd = &peer;
    // Every accepted link is answered directly on the thread that receives its records.
    peer.acceptor.setHandler([odd](const QSharedPointer<TcpConnection>& link) {
        TcpConnection* raw = link.data();
        QObject::connect(raw, &MondrelConnection::signalCommandReceived, raw, [odd, raw](QString id, QString command) {
            // Timeout 0 suffices because the signal reports a record that is already there.
            const MtkConfig request = raw->getCommand(id, 0);
            MtkConfig reply;
            reply.sv(QStringLiteral("ID"), id);
            reply.sv(QStringLiteral("command"), command);
            QMutexLocker locker(&odd->lock);
            if (command == QLatin1String("User::GetAuthenticationString")) {
                reply.SetValue(QStringLiteral("authstring"), odd->challenge);
                reply.SetResult(true);
            } else if (command == QLatin1String("User::AuthenticateUser")) {
                odd->signature = request.GetValue(QStringLiteral("authstring"));
                odd->askedToVerify = true;
                // Every verification is refused, so no row yields a link and getOrCreateConnection
                // returns an empty id each time.
                reply.SetResult(false);
            }
            raw->pushCommand(reply);
        }, Qt::DirectConnection);
        QMutexLocker locker(&odd->lock);
        odd->links << link;
    });
    // Port 0 takes any free port, which is then advertised as bob's.
    QVERIFY(peer.acceptor.listen(m_address, 0));
    QVERIFY(setBobHostPort(peer.acceptor.serverPort()));
    // The other two paths fail at their first look-up.
    m_standin.control().refuse(QStringLiteral("Server::getUserIp"), 2);

    // With both look-ups refused only this direct attempt runs, and it must fail in every row.
    QCOMPARE(m_pool->getOrCreateConnection(Bob, false, true), QString());
    // Alice answers with a signature only for the 32-byte challenge.
    QCOMPARE(peer.askedToVerify.load(), signedByAlice);
    if (signedByAlice)
        QVERIFY(VCryptography::VerifyMessageRSASHA(m_alice->getPublicKey(), challenge, peer.signature));
    // The acceptor is closed before the links are dropped under the lock, so no new link is added
    // while they are cleared.
    peer.acceptor.close();
    QMutexLocker locker(&peer.lock);
    peer.links.clear();
}

void TestPeerConnections::oneRoutineForTwoSendsToOneUser()
{
    closeAliceLinks();
    const MtkConfig first = commandRecord(QStringLiteral("Test:::first"));
    const MtkConfig second = commandRecord(QStringLiteral("Test:::second"));
    // An empty connection id lets the pool pick or build the link to bob.
    m_hub->commandTower()->putOutputCommand(first, Bob, false, QString());
    m_hub->commandTower()->putOutputCommand(second, Bob, false, QString());
    const MtkConfig firstAtBob = takeInput(&m_bobSide->tower, first.gv(QStringLiteral("ID")));
    const MtkConfig secondAtBob = takeInput(&m_bobSide->tower, second.gv(QStringLiteral("ID")));
    QVERIFY(firstAtBob.size() > 0 && secondAtBob.size() > 0);
    // Both records crossed the same link, and only one "connected" message was logged, so the
    // second send joined the first one's routine.
    QCOMPARE(secondAtBob.gv(QStringLiteral("Ombrix::connectionID")),
             firstAtBob.gv(QStringLiteral("Ombrix::connectionID")));
    QCOMPARE(loggedLike(QStringLiteral("connected ")).size(), 1);
}

void TestPeerConnections::sendByClosedConnectionIdFallsBack()
{
    closeAliceLinks();
    const QString closing = m_pool->getOrCreateConnection(Bob, false, true);
    // Two distinct links to bob are required, so one can be closed while the other stays.
    const QString staying = m_pool->getOrCreateConnection(Bob, false, true);
    QVERIFY(!closing.isEmpty() && !staying.isEmpty() && closing != staying);
    m_pool->closeConnection(closing);

    // The link named is gone: the record takes the other link to bob, not the closed one.
    const MtkConfig out = commandRecord(QStringLiteral("Test:::fallback"));
    // The record names the closed id; it must still reach bob.
    m_hub->commandTower()->putOutputCommand(out, Bob, false, closing);
    QVERIFY(takeInput(&m_bobSide->tower, out.gv(QStringLiteral("ID"))).size() > 0);

    // Nor does a link to someone else take a record because its id was given.
    const QSharedPointer<TcpConnection> carolLink = linkToAliceListener();
    // Carol proves herself on alice's listener, and her link's id is read from the record she
    // sends.
    QVERIFY(carolLink && signIn(carolLink.data(), m_carol));
    const MtkConfig hello = commandRecord(QStringLiteral("Test:::fromcarol"));
    carolLink->pushCommand(hello);
    const QString carolId
        = takeInput(m_hub->commandTower(), hello.gv(QStringLiteral("ID"))).gv(QStringLiteral("Ombrix::connectionID"));
    QVERIFY(!carolId.isEmpty());
    QVERIFY(m_pool->isConnectionActive(carolId));
    const MtkConfig misrouted = commandRecord(QStringLiteral("Test:::forbob"));
    // Addressed to Bob but naming carol's link, the record must still reach bob.
    m_hub->commandTower()->putOutputCommand(misrouted, Bob, false, carolId);
    QVERIFY(takeInput(&m_bobSide->tower, misrouted.gv(QStringLiteral("ID"))).size() > 0);
    carolLink->disconnectFromHost();
}

void TestPeerConnections::asynchronousCreationIsAnnounced()
{
    QMutex lock;
    QList<QStringList> announced;
    // Each announcement is stored as placeholder, user and connection id; the connection is cut
    // before the locals it captures go away.
    QMetaObject::Connection watch = connect(
        m_hub->dispatcher(), &VSignalsDispatcher::signalNewConnectionCreatedAsync, this,
        [&](QString placeholder, QString user, QString connectionId) {
            QMutexLocker locker(&lock);
            announced << QStringList{placeholder, user, connectionId};
        });
    m_pool->createConnectionAsync(QStringLiteral("{to-bob}"), Bob, false, true);
    m_pool->createConnectionAsync(QStringLiteral("{to-carol}"), Carol, false, true);
    // Waits until both routines have answered, whatever their order.
    QTRY_COMPARE([&] {
        QMutexLocker locker(&lock);
        return announced.size();
    }(), 2);
    disconnect(watch);
    for (const QStringList& answer : qAsConst(announced)) {
        if (answer.at(0) == QLatin1String("{to-bob}")) {
            QCOMPARE(answer.at(1), Bob);
            QVERIFY(m_pool->isConnectionActive(answer.at(2)));
        } else {
            // Carol has no running pool, so her routine ends with an empty connection id.
            QCOMPARE(answer, QStringList({"{to-carol}", Carol, QString()}));
        }
    }
}

void TestPeerConnections::poolOfItsOwnAnswersOnItsSignal()
{
    // Bob's pool is wired to no hub: its answer comes on its own signal only.
    QSignalSpy hubHeard(m_hub->dispatcher(), &VSignalsDispatcher::signalNewConnectionCreatedAsync);
    QSignalSpy answered(m_bobSide->pool.get(), &ConnectionsThread::signalConnectionRoutineEndedAsync);
    m_bobSide->pool->createConnectionAsync(QStringLiteral("{bob-to-carol}"), Carol, false, true);
    QTRY_COMPARE(answered.size(), 1);
    // The signal's arguments are the placeholder, the user and the connection id, empty for carol.
    QCOMPARE(answered.at(0), (QVariantList{QStringLiteral("{bob-to-carol}"), Carol, QString()}));
    QCOMPARE(hubHeard.size(), 0);
}

void TestPeerConnections::loggedOutPoolMakesNoLinks()
{
    closeAliceLinks();
    // While logged out, getOrCreateConnection returns an empty id without trying any path.
    m_pool->setLoggedOut(true);
    QCOMPARE(m_pool->getOrCreateConnection(Bob, false, false), QString());
    // The user's lock was left free: another thread gets the same answer, not a wait.
    QCOMPARE(QtConcurrent::run([this] { return m_pool->getOrCreateConnection(Bob, false, false); }).result(),
             QString());
    m_pool->setLoggedOut(false);
    // No path was tried in either call; clearing the flag then lets the same request make a link.
    QVERIFY(loggedLike(QStringLiteral("connected ")).isEmpty());
    QVERIFY(!m_pool->getOrCreateConnection(Bob, false, false).isEmpty());
}

void TestPeerConnections::idleLinksAreClosed()
{
    closeAliceLinks();
    const QString id = m_pool->getOrCreateConnection(Bob, false, true);
    QVERIFY(!id.isEmpty());
    // Idle links close after 1 s, and the cleanup pass checks every 50 ms.
    PeerTimeouts shorter;
    shorter.idleCloseSeconds = 1;
    shorter.cleanupPassMs = 50;
    PeerTimeouts::set(shorter);
    // Keep-alives cross it, and do not count as use.
    m_hub->commandTower()->putOutputCommand(commandRecord(QStringLiteral("ping")), Bob, false, id);
    QTRY_VERIFY_WITH_TIMEOUT(!m_pool->isConnectionActive(id), 10000);
    // Defaults are restored before the remaining checks, so later tests do not lose links after 1
    // s.
    PeerTimeouts::set(PeerTimeouts());
    // A closed id reports the same 1000000 as any other closed id.
    QCOMPARE(m_pool->getConnectionIdleTime(id), 1000000);
    QVERIFY(!m_pool->hasActiveConnection(Bob, false));
}

void TestPeerConnections::listenerThatCannotBindIsReported()
{
    // The listener is stopped so that the squatter below can take alice's port.
    m_pool->stopTcpServer();
    QVERIFY(!m_pool->getTcpServer()->isListening());
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress(m_address), m_alicePort));
    // QtTest also fails the test if this warning is not emitted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^VTcpServer: cannot listen on ")));
    QVERIFY(!m_pool->startTcpServer());
    QVERIFY(!m_pool->getTcpServer()->isListening());

    // The client goes on: links out are made and used.
    closeAliceLinks();
    // Links out do not depend on the listener, so a link to bob is still made and used.
    const QString id = m_pool->getOrCreateConnection(Bob, false, true);
    QVERIFY(!id.isEmpty());
    const MtkConfig out = commandRecord(QStringLiteral("Test:::stillworking"));
    m_hub->commandTower()->putOutputCommand(out, Bob, false, id);
    QVERIFY(takeInput(&m_bobSide->tower, out.gv(QStringLiteral("ID"))).size() > 0);

    squatter.close();
    // Restarted once the port is free, for this check and for the flood test after it.
    QVERIFY(m_pool->startTcpServer());
    const QSharedPointer<TcpConnection> link = linkToAliceListener();
    QVERIFY(link && pingPong(link.data()));
}

void TestPeerConnections::strangersHoldingLinksOpenCostLittle()
{
    constexpr int Strangers = 160;
    // A link made and used before the baseline is read, so its own cost is not counted in the
    // growth.
    const QSharedPointer<TcpConnection> warm = linkToAliceListener();
    QVERIFY(warm && pingPong(warm.data()));
    const qint64 standinBefore = residentKiB(m_standin.processId());
    const qint64 ownBefore = residentKiB(QCoreApplication::applicationPid());
    QVERIFY(standinBefore > 0 && ownBefore > 0);

    // One batch hits alice's listener and one the server port, 160 each, with half announcing more
    // than MaxFrameUnverified.
    auto onListener = hogLinks(m_address, m_alicePort, Strangers);
    auto onStandin = hogLinks(m_address, 2004, Strangers);
    // Those that announced too much are closed at once; of the rest, the
    // oldest go once too many are waiting.
    const auto closedOf = [](const std::vector<std::unique_ptr<QTcpSocket>>& sockets) {
        int closed = 0;
        for (const auto& socket : sockets) {
            // Events are processed so each socket's state reflects closes by the far end.
            QCoreApplication::processEvents();
            closed += socket->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
        }
        return closed;
    };
    // Alice's listener must close more than the 80 oversized announcers; the server must close at
    // least half of its 160.
    QTRY_VERIFY_WITH_TIMEOUT(closedOf(onListener) > Strangers / 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(closedOf(onStandin) >= Strangers / 2, 20000);

    // With the rest still open: a new client logs in, and a peer's record is handed on.
    const QSharedPointer<TcpConnection> carol = logIn(m_carol, QStringLiteral("carol-pw"));
    QVERIFY(carol);
    const QSharedPointer<TcpConnection> bob = linkToAliceListener();
    QVERIFY(bob && signIn(bob.data(), m_bob));
    const MtkConfig plugin = commandRecord(QStringLiteral("Test:::duringtheflood"));
    bob->pushCommand(plugin);
    QCOMPARE(takeInput(m_hub->commandTower(), plugin.gv(QStringLiteral("ID"))).gv(QStringLiteral("Ombrix::sender")),
             Bob);

#if !defined(__SANITIZE_ADDRESS__)
    // Each announced frame once cost its whole length; now what came does.
    const qint64 standinGrowth = residentKiB(m_standin.processId()) - standinBefore;
    const qint64 ownGrowth = residentKiB(QCoreApplication::applicationPid()) - ownBefore;
    qDebug() << "resident growth, KiB: stand-in" << standinGrowth << "client" << ownGrowth;
    // Each process may grow by less than 40 MiB, well under what 80 sixteen-mebibyte frames would
    // need if fully allocated.
    QVERIFY2(standinGrowth < 40 * 1024, qPrintable(QStringLiteral("stand-in grew by %1 KiB").arg(standinGrowth)));
    QVERIFY2(ownGrowth < 40 * 1024, qPrintable(QStringLiteral("the client grew by %1 KiB").arg(ownGrowth)));
#endif
}

DOVRECAN_ISOLATED_TEST_MAIN(TestPeerConnections, QApplication)

#include "tst_peerconnections.moc"
