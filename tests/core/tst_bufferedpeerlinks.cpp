// Buffered records over the real peer links: alice is the hub (its sender,
// its pool, its host interface), bob a second pool in this process with a
// receiver of his own, both logged in at the stand-in.

#include "freeport.h"
#include "bufferedcommands.h"
#include "connectionsthread.h"
#include "iocommandstower.h"
#include "isolatedtestmain.h"
#include "bufferedpeerpool.h"
#include "mainclass.h"
#include "mondreltimeouts.h"
#include "ombrixaccount.h"
#include "standincontrol.h"
#include "tcpconnection.h"
#include "testmessages.h"
#include "threadhold.h"
#include "udptower.h"
#include "vservercommands.h"
#include "vtcpserver.h"
#include "workingthread.h"

#include <QApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtCrypto>
#include <QtTest>

#include <memory>

namespace {

// The three fixture users. account() and logIn() rebuild each password as the name followed by
// "-pw". Carol never logs in, and peerOfflineGoesToTheStore relies on that.
const QString Alice = QStringLiteral("alice");
const QString Bob = QStringLiteral("bob");
const QString Carol = QStringLiteral("carol");

// Builds a "Test:::bulk" record carrying size bytes of data. Each byte is (i * 13 + i / 4096) %
// 253, so the content changes with both position and 4096-byte block. For example, i = 1 gives 13,
// and i = 4096 gives (53248 + 1) % 253 = 119. Comparing a whole record therefore shows any shifted
// or swapped run of bytes.
MtkConfig bigRecord(const QString& tag, int size)
{
    MtkConfig record;
    // A fresh ID lets a test take this exact record back out of a receiving tower.
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("Test:::bulk"));
    record.sv(QStringLiteral("tag"), tag);
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 13 + i / 4096) % 253);
    record.SetValue(QStringLiteral("data"), data);
    return record;
}

} // namespace

// The slots share one setup made in initTestCase: the hub as alice, bob's pool, and both users
// logged in with their host information sent. The test slots run in the order they are declared
// and reuse those links.
class TestBufferedPeerLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordCrossesThePools();
    void acknowledgementsPassABusyEntryThread();
    void peerOfflineGoesToTheStore();

private:
    QSharedPointer<OmbrixAccount> account(const QString& user);
    QSharedPointer<TcpConnection> logIn(const QSharedPointer<OmbrixAccount>& account);
    QStringList storedTags(const QString& user);

    StandinProcess m_standin;
    QString m_address;
    // MainClass::instance() running as alice. Its sender, pool and command tower form alice's
    // side.
    MainClass* m_hub = nullptr;
    QSharedPointer<OmbrixAccount> m_alice;
    QSharedPointer<OmbrixAccount> m_bob;
    // Bob's pool in the same process. It has its own tower, pool and buffered sender, which the
    // tests reach as tower, pool and buffered.
    std::unique_ptr<BufferedPeerPool> m_bobSide;
    // Main server links for both users. They stay open for the whole run so that both users remain
    // logged in.
    QSharedPointer<TcpConnection> m_aliceMain;
    QSharedPointer<TcpConnection> m_bobMain;
};

void TestBufferedPeerLinks::initTestCase()
{
    keepThreadDebugOutOfTestLog();
    // All three users get server accounts, but only alice and bob are opened and logged in below.
    const QJsonObject fixture{{QStringLiteral("users"),
                               QJsonArray{StandinProcess::user(Alice, QStringLiteral("alice-pw")),
                                          StandinProcess::user(Bob, QStringLiteral("bob-pw")),
                                          StandinProcess::user(Carol, QStringLiteral("carol-pw"))}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();
    m_address = m_standin.address();
    m_alice = account(Alice);
    m_bob = account(Bob);
    QVERIFY(m_alice && m_bob);
    // Neither port is bound before the second call, so the check below requires both to be nonzero
    // and different.
    const quint16 alicePort = quint16(freePort(QHostAddress(m_address)));
    const quint16 bobPort = quint16(freePort(QHostAddress(m_address)));
    QVERIFY(alicePort && bobPort && alicePort != bobPort);
    // Each account stores its own port as text under servers/tcpport, so the two pools in this
    // process get separate ports.
    m_alice->setSetting(QStringLiteral("servers/tcpport"), QByteArray::number(alicePort));
    m_bob->setSetting(QStringLiteral("servers/tcpport"), QByteArray::number(bobPort));

    m_hub = MainClass::instance();
    // The account is set before the pool is awaited and its TCP server is started.
    m_hub->setAccount(m_alice);
    const QSharedPointer<ConnectionsThread> pool = m_hub->connectionsThread();
    QVERIFY(pool->waitForReady(10000));
    pool->setLoggedOut(false);
    pool->getTcpServer()->setListenAddress(m_address);
    QVERIFY(pool->startTcpServer());

    // Bob's pool runs on the hub's io service instead of one of its own.
    m_bobSide.reset(new BufferedPeerPool(m_hub->ioService(), m_bob));
    QVERIFY(m_bobSide->listenOn(m_address));

    m_aliceMain = logIn(m_alice);
    m_bobMain = logIn(m_bob);
    QVERIFY(m_aliceMain && m_bobMain);
    // Sends each user's address, followed by a comma, and port over that user's main link. Both
    // calls must return a non-empty answer.
    QVERIFY(!VServerCommands::SendHostInformation(m_address + QLatin1Char(','), alicePort, m_aliceMain).isEmpty());
    QVERIFY(!VServerCommands::SendHostInformation(m_address + QLatin1Char(','), bobPort, m_bobMain).isEmpty());
}

// Stops alice's buffered sender first, then releases bob's pool and both links, then shuts the hub
// down, and stops the server process last.
void TestBufferedPeerLinks::cleanupTestCase()
{
    // m_hub stays null if initTestCase failed before MainClass::instance(), so both hub calls are
    // guarded.
    if (m_hub)
        m_hub->bufferedCommands()->stop();
    m_bobSide.reset();
    m_aliceMain.reset();
    m_bobMain.reset();
    if (m_hub)
        m_hub->shutdown();
    m_standin.stop();
}

// Finds the user's entries in the server's "accounts" listing and opens each in turn with
// "<user>-pw". Returns the first one that opens, or null when no entry matches or none opens.
QSharedPointer<OmbrixAccount> TestBufferedPeerLinks::account(const QString& user)
{
    const QString password = user + QStringLiteral("-pw");
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("accounts"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() != user)
            continue;
        QSharedPointer<OmbrixAccount> opened(new OmbrixAccount);
        if (opened->openAccount(entry.toObject().value(QStringLiteral("account")).toString(), password, true))
            return opened;
    }
    return QSharedPointer<OmbrixAccount>();
}

// Builds a link on the hub's io service and the UDP tower's strand, connects to port "2004" with
// the server key, then logs in. Returns null if either step fails, so callers only need to test
// the pointer.
QSharedPointer<TcpConnection> TestBufferedPeerLinks::logIn(const QSharedPointer<OmbrixAccount>& account)
{
    QSharedPointer<TcpConnection> link(
        new TcpConnection(m_hub->ioService(), m_hub->connectionsThread()->getUdpTower()->getStrand()));
    if (!link->connectToHost(m_address, QStringLiteral("2004"), m_standin.serverKey())
        || !VServerCommands::Login(account->getUserName(), account->getUserName() + QStringLiteral("-pw"), link))
        return QSharedPointer<TcpConnection>();
    return link;
}

// Gathers the tag of every record in every "stores" entry for the user. An empty list means
// nothing was stored for them.
QStringList TestBufferedPeerLinks::storedTags(const QString& user)
{
    QStringList tags;
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("stores"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() != user)
            continue;
        for (const QJsonValue& r : entry.toObject().value(QStringLiteral("records")).toArray())
            tags << StandinControl::recordFromJson(r.toObject()).gv(QStringLiteral("tag"));
    }
    return tags;
}

void TestBufferedPeerLinks::recordCrossesThePools()
{
    // A 200000-byte record and a 1000-byte record, sent one after the other to bob.
    const MtkConfig first = bigRecord(QStringLiteral("four parts"), 200000);
    const MtkConfig second = bigRecord(QStringLiteral("one part"), 1000);
    BufferedCommands* sender = m_hub->bufferedCommands();
    sender->add(Bob, first);
    sender->add(Bob, second);

    QList<MtkConfig> arrived;
    // Each poll tries to take both IDs from bob's tower. arrived keeps what earlier polls took,
    // and the wait ends once both are held.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const MtkConfig& record : {first, second}) {
                const MtkConfig taken = m_bobSide->tower.takeInputCommand(record.gv(QStringLiteral("ID")));
                if (taken.size() > 0)
                    arrived << taken;
            }
            return arrived.size() == 2;
        }(),
        30000);
    QCOMPARE(arrived.at(0).gv(QStringLiteral("tag")), QStringLiteral("four parts"));
    // The receiving side adds the sender's name. Once that key is removed, the record must equal
    // the original field for field, data included.
    QCOMPARE(arrived.at(0).gv(QStringLiteral("Ombrix::sender")), Alice);
    MtkConfig rebuilt = arrived.at(0);
    rebuilt.RemoveKey(QStringLiteral("Ombrix::sender"));
    QVERIFY(rebuilt == first);
    // Alice's queues must empty and her sender must go idle. Bob's store must stay empty, which
    // shows the records went over the peer link and not to the server store.
    QTRY_VERIFY_WITH_TIMEOUT(sender->queues().isEmpty() && !sender->isSending(), 30000);
    QVERIFY(storedTags(Bob).isEmpty());
}

void TestBufferedPeerLinks::acknowledgementsPassABusyEntryThread()
{
    // Over the link alice makes, so bob answers on the link he accepted,
    // whose entry lives on his pool's own thread.
    const MtkConfig there = bigRecord(QStringLiteral("there"), 1000);
    m_hub->bufferedCommands()->add(Bob, there);
    QVERIFY(QTest::qWaitFor(
        [&] { return m_bobSide->tower.takeInputCommand(there.gv(QStringLiteral("ID"))).size() > 0; }, 30000));

    // busy holds bob's pool's TCP server while bob sends back. The 200000-byte reply must still
    // reach alice's command tower within 10000, and bob's queues must drain in the same time.
    ThreadHold busy;
    QVERIFY(busy.hold(m_bobSide->pool->getTcpServer()));

    const MtkConfig back = bigRecord(QStringLiteral("back"), 200000);
    // Bob's own buffered sender, which sends from his pool toward alice.
    BufferedCommands* sender = m_bobSide->buffered.get();
    sender->add(Alice, back);
    QVERIFY(QTest::qWaitFor(
        [&] { return m_hub->commandTower()->takeInputCommand(back.gv(QStringLiteral("ID"))).size() > 0; }, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(sender->queues().isEmpty() && !sender->isSending(), 10000);
    QVERIFY(storedTags(Alice).isEmpty());
}

void TestBufferedPeerLinks::peerOfflineGoesToTheStore()
{
    // Carol is not logged in: the pool has no link to offer.
    BufferedCommands* sender = m_hub->bufferedCommands();
    // The record must appear in carol's store exactly once, since the whole list is compared.
    // Alice's queues must then empty.
    sender->add(Carol, bigRecord(QStringLiteral("for carol"), 70000));
    QTRY_COMPARE_WITH_TIMEOUT(storedTags(Carol), QStringList{"for carol"}, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(sender->queues().isEmpty() && !sender->isSending(), 30000);
}

// Runs the suite under a QApplication.
DOVRECAN_ISOLATED_TEST_MAIN(TestBufferedPeerLinks, QApplication)

#include "tst_bufferedpeerlinks.moc"
