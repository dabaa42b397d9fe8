// The peer listener on its own: a pool that answers for a local account on
// our own loopback address, and peers played by raw sockets and raw links.
// No other traffic runs here, so the descriptor test below sees only its own.

#include "testmessages.h"
#include "connectionsthread.h"
#include "iocommandstower.h"
#include "ioservicethread.h"
#include "mtkconfig.h"
#include "ombrixaccount.h"
#include "tcpconnection.h"
#include "udptower.h"
#include "vcryptography.h"
#include "vtcpserver.h"
#include "workingthread.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtCrypto>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// Guards g_warnings. keepWarnings may add to it from whichever thread logs, while warned reads it
// from the test thread.
QMutex g_logLock;
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

// The message handler for the whole run. It keeps the text of each warning so a test can look for
// the listener's own report, then passes every message, warnings included, on to the previous
// handler through forwardToTestLog.
void keepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg) {
        QMutexLocker locker(&g_logLock);
        g_warnings << message;
    }
    forwardToTestLog(g_previousHandler, type, context, message);
}

// True once any kept warning begins with start. Matching only the start allows for whatever detail
// the listener adds after its fixed prefix.
bool warned(const QString& start)
{
    QMutexLocker locker(&g_logLock);
    for (const QString& line : qAsConst(g_warnings)) {
        if (line.startsWith(start))
            return true;
    }
    return false;
}

QString ownAddress()
{
    return QStringLiteral("127.0.0.%1").arg(3 + qHash(QStringLiteral("tst_vtcpserver")) % 250);
}

} // namespace

class TestVTcpServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // First: it counts on no descriptor being freed by earlier links.
    void acceptErrorsDoNotStopTheListener();
    void garbageOnTheListenerClosesThatLinkOnly();
    void nobodyLoggedInNothingListens();

private:
    QSharedPointer<TcpConnection> linkToListener();
    static bool pingPong(const QSharedPointer<TcpConnection>& link);

    std::unique_ptr<IoServiceThread> m_io;
    std::unique_ptr<UdpTower> m_tower;
    WorkingThread m_owner;
    IOCommandsTower m_mailboxes;
    std::unique_ptr<ConnectionsThread> m_pool;
    // The account the test owns. m_current is what the pool's account source hands out, and it is
    // swapped only under m_accountLock.
    QSharedPointer<OmbrixAccount> m_account;
    QSharedPointer<OmbrixAccount> m_current;
    QMutex m_accountLock;
    // A port found free at start-up and written into the account as the port its listener must
    // take.
    quint16 m_port = 0;
};

void TestVTcpServer::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(keepWarnings);
    QByteArray privateKey;
    QByteArray publicKey;
    // 1024-bit keys keep key generation quick.
    QVERIFY(VCryptography::GenerateKeyPair(&privateKey, &publicKey, 1024));
    {
        // Binds port 0 so the system picks a free port on ownAddress. The probe closes at the end
        // of the block, which lets the pool's listener bind that same port.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(ownAddress()), 0));
        m_port = probe.serverPort();
    }
    m_account.reset(new OmbrixAccount);
    m_account->setUserName(QStringLiteral("alice"));
    m_account->setKeys(privateKey, publicKey);
    m_account->setSetting(QStringLiteral("servers/tcpport"), QByteArray::number(m_port));
    m_current = m_account;

    m_io.reset(new IoServiceThread);
    m_tower.reset(new UdpTower(m_io->io()));
    m_owner.start();
    m_pool.reset(new ConnectionsThread(m_io->io()));
    m_pool->setCommandsTower(&m_mailboxes);
    // The pool reads the account through this callback. The lock lets nobodyLoggedInNothingListens
    // swap m_current while the pool may be reading it.
    m_pool->setAccountSource([this] {
        QMutexLocker locker(&m_accountLock);
        return m_current;
    });
    // Moved before start so that the pool's queued calls run on m_owner.
    m_pool->moveToThread(&m_owner);
    m_pool->start();
    QVERIFY(m_pool->waitForReady(10000));
    // The owner's event loop runs before any test takes the descriptors away:
    // a thread that starts it late, under load, would find no pipe for it.
    QVERIFY(QMetaObject::invokeMethod(m_pool.get(), [] {}, Qt::BlockingQueuedConnection));
    m_pool->getTcpServer()->setListenAddress(ownAddress());
    QVERIFY(m_pool->startTcpServer());
    // Proves the listener took the port from the account's setting rather than picking one of its
    // own.
    QCOMPARE(m_pool->getTcpServer()->listeningPort(), m_port);
}

void TestVTcpServer::cleanupTestCase()
{
    // Teardown reverses set-up: the pool stops before the thread that owns it, and the tower and
    // I/O service that both were built on go after. The handler is restored last, so warnings
    // logged while stopping are still kept.
    m_pool->quit();
    m_pool->wait();
    m_pool.reset();
    m_owner.quit();
    m_owner.wait();
    m_tower.reset();
    m_io->stop();
    qInstallMessageHandler(g_previousHandler);
}

QSharedPointer<TcpConnection> TestVTcpServer::linkToListener()
{
    // Each call builds a fresh link on the tower's strand. A failed connect yields a null pointer,
    // which callers test before calling pingPong.
    const QSharedPointer<TcpConnection> link(new TcpConnection(m_io->io(), m_tower->getStrand()));
    if (!link->connectToHost(ownAddress(), QString::number(m_port), m_account->getPublicKey()))
        return QSharedPointer<TcpConnection>();
    return link;
}

// One round trip with up to 10 s of waiting. It succeeds only if the reply is a pong carrying the
// ping's own ID and a good result, so a stale or foreign reply does not count.
bool TestVTcpServer::pingPong(const QSharedPointer<TcpConnection>& link)
{
    MtkConfig ping;
    ping.SetID();
    ping.sv(QStringLiteral("command"), QStringLiteral("ping"));
    const MtkConfig pong = link->sendCommand(ping, 10000);
    return pong.gv(QStringLiteral("command")) == QLatin1String("pong")
        && pong.gv(QStringLiteral("ID")) == ping.gv(QStringLiteral("ID")) && pong.checkResult();
}

void TestVTcpServer::acceptErrorsDoNotStopTheListener()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks need a free descriptor (a pipe to probe memory):
    // with none left they report sound objects as broken.
    QSKIP("needs every descriptor taken, which the sanitizers' checks cannot run without");
#endif
    // A socket made now and connected once no descriptor is left for the listener.
    const int waiting = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(waiting >= 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_port);
    QVERIFY(::inet_pton(AF_INET, ownAddress().toLatin1().constData(), &to.sin_addr) == 1);
    // Kept so the limit can be put back once the accept has failed.
    rlimit normal{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &normal) == 0);
    // open returns the lowest unused descriptor number, and closing it at once leaves that number
    // free. For example, if 0 to 9 are in use, lowestFree is 10.
    const int lowestFree = ::open("/dev/null", O_RDONLY);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    rlimit none = normal;
    // With the soft limit equal to that number, no new descriptor can be made, since every free
    // number is at or above it. In the example the limit becomes 10, so the listener's accept must
    // fail.
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &none) == 0);
    // waiting already exists, so connecting it needs no new descriptor. The kernel completes the
    // handshake and queues the peer for an accept that cannot get a descriptor.
    const bool connected = ::connect(waiting, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    const bool failed
        = connected && QTest::qWaitFor([] { return warned(QStringLiteral("VTcpServer: accept failed")); }, 5000);
    ::setrlimit(RLIMIT_NOFILE, &normal);
    QVERIFY(connected);
    QVERIFY(failed);

    // Descriptors are back: the listener takes the waiting peer and the next.
    const QSharedPointer<TcpConnection> after = linkToListener();
    // A fresh link is accepted and answered, so the accept failure did not stop the listener.
    QVERIFY(after && pingPong(after));
    ::close(waiting);
}

void TestVTcpServer::garbageOnTheListenerClosesThatLinkOnly()
{
    const QSharedPointer<TcpConnection> before = linkToListener();
    QVERIFY(before && pingPong(before));
    QTcpSocket garbage;
    garbage.connectToHost(QHostAddress(ownAddress()), m_port);
    QVERIFY(garbage.waitForConnected(5000));
    // Sends a plain HTTP request followed by 64 bytes of 0xff. The listener must close this
    // socket, and QTRY_COMPARE waits for that.
    garbage.write(QByteArray("GET / HTTP/1.0\r\n\r\n") + QByteArray(64, '\xff'));
    QTRY_COMPARE(garbage.state(), QAbstractSocket::UnconnectedState);
    // The earlier link still answers, so only the garbage link was dropped.
    QVERIFY(pingPong(before));
    const QSharedPointer<TcpConnection> after = linkToListener();
    QVERIFY(after && pingPong(after));
}

void TestVTcpServer::nobodyLoggedInNothingListens()
{
    // Stopped first so the next start must open the listener again from whatever the account
    // source now returns.
    m_pool->stopTcpServer();
    {
        QMutexLocker locker(&m_accountLock);
        // A blank account with no user name, keys or port setting.
        m_current.reset(new OmbrixAccount);
    }
    QVERIFY(!m_pool->startTcpServer());
    QVERIFY(!m_pool->getTcpServer()->isListening());
    QTcpSocket probe;
    probe.connectToHost(QHostAddress(ownAddress()), m_port);
    // Nothing listens on the port, so the connect is refused or gives up after 5 s.
    QVERIFY(!probe.waitForConnected(5000));

    {
        QMutexLocker locker(&m_accountLock);
        m_current = m_account;
    }
    // With the real account back, the listener starts again on the same port and answers a new
    // link.
    QVERIFY(m_pool->startTcpServer());
    const QSharedPointer<TcpConnection> link = linkToListener();
    QVERIFY(link && pingPong(link));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // QCA stays initialised for the whole of qExec, which covers key generation in initTestCase.
    QCA::Initializer qca;
    TestVTcpServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vtcpserver.moc"
