// The keep-alive against the stand-in over a real logged-in link, with the
// interval shortened.

#include "deliverytimings.h"
#include "ioservicethread.h"
#include "isolatedtestmain.h"
#include "mondreltimeouts.h"
#include "standincontrol.h"
#include "tcpconnection.h"
#include "vcryptography.h"
#include "vpingthread.h"
#include "vservercommands.h"

#include <boost/asio/io_context_strand.hpp>

#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtCrypto>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// The password the fixture gives the user; every logIn() uses it.
const QString AlicePassword = QStringLiteral("alice-pw");

QJsonObject fixture()
{
    return QJsonObject{{QStringLiteral("users"),
                        QJsonArray{StandinProcess::user(QStringLiteral("alice"), AlicePassword, 1641)}}};
}

} // namespace

// Runs VPingThread with stub sources: one hands out m_link under m_mutex and counts each request,
// the other returns m_status. Tests change these between checks and watch the status stored at the
// server and the lost-connection signal.
class TestVPingThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void answeredPingResendsTheStatus();
    void failedPingReportedOncePerCheck_data();
    void failedPingReportedOncePerCheck();
    void missingOrClosedLinkIsSkipped();
    void linkDroppedDuringThePingIsNoLoss();
    void stopBeforeTheLoopBeginsIsKept();

private:
    QSharedPointer<TcpConnection> logIn();
    int statusAtServer();
    void setLink(const QSharedPointer<TcpConnection>& link);

    StandinProcess m_standin;
    // The links' own io thread; the strand is built on its io context and is released before it in
    // cleanupTestCase.
    std::unique_ptr<IoServiceThread> m_io;
    std::unique_ptr<boost::asio::io_context::strand> m_strand;

    // Guards m_link between the test thread and the ping thread, which reads it through the link
    // source.
    QMutex m_mutex;
    QSharedPointer<TcpConnection> m_link;
    // Read by the ping thread through the status source while tests change it, hence atomic.
    std::atomic<int> m_status{1};
    // Counts link requests; tests use it to tell how many checks the thread has begun.
    std::atomic<int> m_linkAsked{0};
    // Created by each init() and destroyed in cleanup() once the thread has stopped.
    std::unique_ptr<VPingThread> m_thread;
};

void TestVPingThread::initTestCase()
{
    QVERIFY(VCryptography::isAvailable());
    QString error;
    QVERIFY2(m_standin.start(fixture(), QStringList(), &error), qPrintable(error));
    m_standin.pointClientAt();
    m_io.reset(new IoServiceThread);
    m_strand.reset(new boost::asio::io_context::strand(m_io->io()));
}

void TestVPingThread::cleanupTestCase()
{
    m_strand.reset();
    m_io.reset();
    m_standin.stop();
}

void TestVPingThread::init()
{
    m_standin.control().clearHooks();
    // Timeouts back to their defaults and a short ping interval and stop poll, so several checks
    // fit into each test's wait.
    MondrelTimeouts::set(MondrelTimeouts());
    DeliveryTimings timings;
    timings.pingInterval = 150;
    timings.stopPoll = 10;
    DeliveryTimings::set(timings);
    m_status = 1;
    m_linkAsked = 0;
    const QSharedPointer<TcpConnection> link = logIn();
    QVERIFY(link);
    // Every test starts from the same status at the server.
    QVERIFY(VServerCommands::UpdateUserStatus(1, link));
    setLink(link);
    m_thread.reset(new VPingThread);
    m_thread->setSources(
        [this] {
            ++m_linkAsked;
            QMutexLocker locker(&m_mutex);
            return m_link;
        },
        [this] { return m_status.load(); });
}

void TestVPingThread::cleanup()
{
    // When init() failed before creating the thread there is nothing to stop.
    if (!m_thread)
        return;
    // Checking is stopped before the loop is asked to quit, and the wait is bounded so a hung
    // thread fails the test instead of blocking it.
    m_thread->stopChecking();
    m_thread->quit();
    QVERIFY(m_thread->wait(10000));
    m_thread.reset();
    // Clearing the link also disconnects it; the default timings are restored for the next test.
    setLink(QSharedPointer<TcpConnection>());
    DeliveryTimings::set(DeliveryTimings());
}

QSharedPointer<TcpConnection> TestVPingThread::logIn()
{
    QSharedPointer<TcpConnection> link(new TcpConnection(m_io->io(), *m_strand));
    if (!link->connectToHost(m_standin.address(), QStringLiteral("2004"), m_standin.serverKey())
        || !VServerCommands::Login(QStringLiteral("alice"), AlicePassword, link))
        return QSharedPointer<TcpConnection>();
    return link;
}

// Swaps the link under the mutex and disconnects the previous one outside the lock, unless it is
// the same link; passing null drops and disconnects the current one.
void TestVPingThread::setLink(const QSharedPointer<TcpConnection>& link)
{
    QSharedPointer<TcpConnection> old;
    {
        QMutexLocker locker(&m_mutex);
        old = m_link;
        m_link = link;
    }
    if (old && old != link)
        old->disconnectFromHost();
}

int TestVPingThread::statusAtServer()
{
    for (const QJsonValue& user : m_standin.control().show(QStringLiteral("users"))) {
        if (user.toObject().value(QStringLiteral("name")).toString() == QLatin1String("alice"))
            return user.toObject().value(QStringLiteral("status")).toInt();
    }
    return -1;
}

// Each answered ping must send the status the source gives at that moment: a change from 3 to 2
// between checks shows up at the server, and no loss is signalled.
void TestVPingThread::answeredPingResendsTheStatus()
{
    QSignalSpy lost(m_thread.get(), &VPingThread::signalMainConnectionLost);
    QCOMPARE(statusAtServer(), 1);
    m_status = 3;
    m_thread->start();
    m_thread->enableChecking();
    QTRY_COMPARE_WITH_TIMEOUT(statusAtServer(), 3, 10000);
    m_status = 2;
    QTRY_COMPARE_WITH_TIMEOUT(statusAtServer(), 2, 10000);
    QCOMPARE(lost.count(), 0);
}

void TestVPingThread::failedPingReportedOncePerCheck_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("ping refused") << true;
    QTest::newRow("ping not answered") << false;
}

void TestVPingThread::failedPingReportedOncePerCheck()
{
    QFETCH(bool, answered);
    MondrelTimeouts timeouts;
    // A short request timeout so an unanswered ping fails quickly; the hook covers a single ping,
    // since the next check is expected to succeed.
    timeouts.request = 500;
    MondrelTimeouts::set(timeouts);
    if (answered)
        m_standin.control().refuse(QStringLiteral("ping"), 1);
    else
        m_standin.control().dropRequests(QStringLiteral("ping"), 1);

    QSignalSpy lost(m_thread.get(), &VPingThread::signalMainConnectionLost);
    m_thread->start();
    m_thread->enableChecking();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    // Defaults restored once the loss is seen, so the following checks wait the normal time.
    MondrelTimeouts::set(MondrelTimeouts());
    // The next check succeeds: the status shows it, and no second loss came.
    m_status = 3;
    QTRY_COMPARE_WITH_TIMEOUT(statusAtServer(), 3, 10000);
    QCOMPARE(lost.count(), 1);
}

// First there is no link, then a link that is already closed; in each phase the thread must go on
// asking for the link, three more times, without signalling a loss.
void TestVPingThread::missingOrClosedLinkIsSkipped()
{
    QSignalSpy lost(m_thread.get(), &VPingThread::signalMainConnectionLost);
    const QSharedPointer<TcpConnection> closed = logIn();
    QVERIFY(closed);
    closed->disconnectFromHost();
    setLink(QSharedPointer<TcpConnection>());
    m_thread->start();
    m_thread->enableChecking();
    QTRY_VERIFY_WITH_TIMEOUT(m_linkAsked >= 3, 10000);
    {
        QMutexLocker locker(&m_mutex);
        m_link = closed;
    }
    const int asked = m_linkAsked;
    QTRY_VERIFY_WITH_TIMEOUT(m_linkAsked >= asked + 3, 10000);
    QCOMPARE(lost.count(), 0);
}

void TestVPingThread::linkDroppedDuringThePingIsNoLoss()
{
    MondrelTimeouts timeouts;
    // The first ping is dropped and waits up to this timeout, leaving time to remove the link
    // while it is pending.
    timeouts.request = 1500;
    MondrelTimeouts::set(timeouts);
    m_standin.control().dropRequests(QStringLiteral("ping"), 1);
    QSignalSpy lost(m_thread.get(), &VPingThread::signalMainConnectionLost);
    m_thread->start();
    m_thread->enableChecking();
    // The first check has taken the link and waits for the ping's answer;
    // meanwhile the hub drops the link (a reconnection is under way).
    QTRY_VERIFY_WITH_TIMEOUT(m_linkAsked >= 1, 10000);
    {
        QMutexLocker locker(&m_mutex);
        // The link is only taken out of the source, not disconnected.
        m_link.reset();
    }
    // Two more checks after that one.
    QTRY_VERIFY_WITH_TIMEOUT(m_linkAsked >= 4, 10000);
    QCOMPARE(lost.count(), 0);
}

void TestVPingThread::stopBeforeTheLoopBeginsIsKept()
{
    // A log-out that comes before the log-in's late enable.
    m_thread->start();
    // Stop comes before enable: the thread must end on its own within the wait without ever asking
    // for the link.
    m_thread->stopChecking();
    m_thread->enableChecking();
    QVERIFY(m_thread->wait(5000));
    QCOMPARE(m_linkAsked.load(), 0);
    // The next log-in starts the same object again.
    m_status = 2;
    // The same object is started again and must ping normally, sending the new status.
    m_thread->start();
    m_thread->enableChecking();
    QTRY_COMPARE_WITH_TIMEOUT(statusAtServer(), 2, 10000);
}

DOVRECAN_ISOLATED_TEST_MAIN(TestVPingThread, QCoreApplication)

#include "tst_vpingthread.moc"
