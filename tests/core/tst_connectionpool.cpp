// The pool's entries and the questions about their links, and the idle
// clean-up that walks them, over real links on loopback.

#include "connectionpool.h"
#include "idlelinkcleaner.h"
#include "loopbacklinklistener.h"
#include "peertimeouts.h"
#include "testmessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtCrypto>
#include <QtTest>

#include <atomic>

namespace {

// Builds a loopback address 127.0.0.x with x from 3 to 252, chosen from a hash of the test's name,
// so the listener does not sit on plain 127.0.0.1.
QString ownAddress()
{
    return QStringLiteral("127.0.0.%1").arg(3 + qHash(QStringLiteral("tst_connectionpool")) % 250);
}

// An entry as a routine leaves it: a link, or none, and whether the routine still runs.
class HeldEntry : public ConnectionPoolEntry
{
public:
    // Holds the link fixed for the entry's whole life; only the busy flag can change afterwards,
    // through setBusy.
    explicit HeldEntry(const QSharedPointer<IVConnection>& link, bool busy = false)
        : m_link(link)
        , m_busy(busy)
    {
    }
    QSharedPointer<IVConnection> getConnection() const override { return m_link; }
    bool isBusy() const override { return m_busy.load(); }
    void setBusy(bool busy) { m_busy = busy; }

private:
    const QSharedPointer<IVConnection> m_link;
    // Atomic because the cleaner's thread reads isBusy while the test thread calls setBusy in
    // cleanerWalksUntilThePoolIsEmpty.
    std::atomic<bool> m_busy;
};

// Each value except Usable and NoLink changes exactly one property of the link that link() builds,
// so a row that fails names the one check that rejected it.
enum class LinkState { Usable, OtherUser, OtherKind, NotAuthenticated, Closed, NoLink };

} // namespace

// Needed so QTest::addColumn and QFETCH can carry LinkState through the data tables.
Q_DECLARE_METATYPE(LinkState)

class TestConnectionPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void usableLink_data();
    void usableLink();
    void activeLink_data();
    void activeLink();
    void sweep_data();
    void sweep();
    void sweepPastTheEnd();
    void cleanerWalksUntilThePoolIsEmpty();
    void cleanerStopEndsItsPauseAndHoldsOffStarts();

private:
    // A connected link to "bob" of type 0, authenticated, as a routine leaves it.
    QSharedPointer<IVConnection> link(LinkState state = LinkState::Usable);
    void setCleanupTimeouts(int idleCloseSeconds, int stepMs, int passMs);

    LoopbackLinkListener m_listener;
    PeerTimeouts m_timeouts;
};

void TestConnectionPool::initTestCase()
{
    // The far ends note each link's end on the io thread.
    keepThreadDebugOutOfTestLog();
    // Keeps the process-wide timeouts as they were at start, so cleanup can restore them after
    // each test that changes them.
    m_timeouts = PeerTimeouts::get();
    QVERIFY(m_listener.listen(ownAddress()));
}

void TestConnectionPool::cleanupTestCase()
{
    m_listener.close();
}

void TestConnectionPool::cleanup()
{
    // Runs after every test, so the short clean-up timeouts of one test never reach the next.
    PeerTimeouts::set(m_timeouts);
}

// Returns null in two cases: when asked for NoLink, and when the listener gives no connected link;
// callers tell the two apart with QVERIFY(state == NoLink || held).
QSharedPointer<IVConnection> TestConnectionPool::link(LinkState state)
{
    if (state == LinkState::NoLink)
        return QSharedPointer<IVConnection>();
    const QSharedPointer<VTcpConnection> made = m_listener.connectedLink();
    if (!made)
        return QSharedPointer<IVConnection>();
    made->generateConnectionId();
    // Only OtherUser gets another name and only OtherKind gets type 1; every other state gets
    // "bob" and type 0, like Usable.
    made->setUserName(state == LinkState::OtherUser ? QStringLiteral("alice") : QStringLiteral("bob"));
    made->setConnectionType(state == LinkState::OtherKind ? 1 : 0);
    made->setAuthenticated(state != LinkState::NotAuthenticated);
    // Closing happens last, after the id, name, type and authentication are set, so a closed link
    // differs from a usable one only in being closed.
    if (state == LinkState::Closed)
        made->closeConnection();
    return made;
}

void TestConnectionPool::setCleanupTimeouts(int idleCloseSeconds, int stepMs, int passMs)
{
    // Starts from the saved values, so the fields not set here keep what they had when the run
    // began.
    PeerTimeouts timeouts = m_timeouts;
    timeouts.idleCloseSeconds = idleCloseSeconds;
    timeouts.cleanupStepMs = stepMs;
    timeouts.cleanupPassMs = passMs;
    PeerTimeouts::set(timeouts);
}

void TestConnectionPool::usableLink_data()
{
    QTest::addColumn<LinkState>("state");
    QTest::addColumn<bool>("usable");
    QTest::newRow("usable") << LinkState::Usable << true;
    QTest::newRow("another user's") << LinkState::OtherUser << false;
    QTest::newRow("the other kind") << LinkState::OtherKind << false;
    QTest::newRow("not authenticated") << LinkState::NotAuthenticated << false;
    QTest::newRow("closed") << LinkState::Closed << false;
    QTest::newRow("no link yet") << LinkState::NoLink << false;
}

void TestConnectionPool::usableLink()
{
    QFETCH(LinkState, state);
    QFETCH(bool, usable);
    ConnectionPool pool;
    const QSharedPointer<IVConnection> held = link(state);
    QVERIFY(state == LinkState::NoLink || held);
    pool.add(ConnectionPool::Entry(new HeldEntry(held)));
    // The "&& held" matters for NoLink: usableLink then returns null, which equals the null held,
    // and without the extra test that row would count as usable.
    QCOMPARE(pool.usableLink(QStringLiteral("bob"), true) == held && held, usable);
}

void TestConnectionPool::activeLink_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<bool>("found");
    QTest::newRow("its id") << "own" << "" << true;
    QTest::newRow("its id, its user") << "own" << "bob" << true;
    QTest::newRow("its id, someone else") << "own" << "alice" << false;
    QTest::newRow("another id") << "{another}" << "" << false;
    QTest::newRow("no id") << "" << "" << false;
}

void TestConnectionPool::activeLink()
{
    QFETCH(QString, asked);
    QFETCH(QString, receiver);
    QFETCH(bool, found);
    ConnectionPool pool;
    const QSharedPointer<IVConnection> held = link();
    QVERIFY(held);
    pool.add(ConnectionPool::Entry(new HeldEntry(held)));
    // The word "own" stands for the generated id of this link; any other string, including the
    // empty one, is passed as it stands.
    const QString id = asked == QLatin1String("own") ? held->getConnectionId() : asked;
    QCOMPARE(pool.activeLink(id, receiver) == held, found);

    // Closing by id reaches the link; the entry stays until the clean-up drops it.
    pool.close(held->getConnectionId());
    QVERIFY(held->isClosed());
    // After close the entry still holds the link, but activeLink no longer returns it, even with
    // an empty receiver.
    QVERIFY(!pool.activeLink(held->getConnectionId(), QString()));
    QCOMPARE(pool.size(), 1);
}

void TestConnectionPool::sweep_data()
{
    QTest::addColumn<LinkState>("state");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("idleCloseSeconds");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<bool>("closed");
    // For example, "idle" sets the idle limit to 0, so the sweep closes the link but keeps its
    // entry; "closed" finds a link already closed and drops the entry; a busy entry stays whatever
    // its link.
    QTest::newRow("in use") << LinkState::Usable << false << 3600 << true << false;
    QTest::newRow("idle") << LinkState::Usable << false << 0 << true << true;
    QTest::newRow("closed") << LinkState::Closed << false << 3600 << false << true;
    QTest::newRow("no link") << LinkState::NoLink << false << 3600 << false << false;
    QTest::newRow("routine runs, no link") << LinkState::NoLink << true << 0 << true << false;
    QTest::newRow("routine runs, idle") << LinkState::Usable << true << 0 << true << false;
}

void TestConnectionPool::sweep()
{
    QFETCH(LinkState, state);
    QFETCH(bool, busy);
    QFETCH(int, idleCloseSeconds);
    QFETCH(bool, stays);
    QFETCH(bool, closed);
    ConnectionPool pool;
    const QSharedPointer<IVConnection> held = link(state);
    QVERIFY(state == LinkState::NoLink || held);
    pool.add(ConnectionPool::Entry(new HeldEntry(held, busy)));
    // One entry at index 0, so the sweep reports index 0 whether it keeps the entry or drops it.
    QCOMPARE(pool.sweep(0, idleCloseSeconds), 0);
    QCOMPARE(pool.size(), stays ? 1 : 0);
    if (held)
        QCOMPARE(held->isClosed(), closed);
}

void TestConnectionPool::sweepPastTheEnd()
{
    ConnectionPool pool;
    // An empty pool has nothing to sweep, and the result is -1.
    QCOMPARE(pool.sweep(0, 0), -1);
    const QSharedPointer<IVConnection> kept = link();
    QVERIFY(kept);
    pool.add(ConnectionPool::Entry(new HeldEntry(kept)));
    pool.add(ConnectionPool::Entry(new HeldEntry(QSharedPointer<IVConnection>())));
    // Entries left meanwhile: the walk goes on at the last one.
    QCOMPARE(pool.sweep(5, 3600), 1);
    QCOMPARE(pool.size(), 1);
    // Index 1 is now past the one entry left, so the sweep falls back to index 0, keeps the open
    // link and reports 0.
    QCOMPARE(pool.sweep(1, 3600), 0);
    QCOMPARE(pool.snapshot().value(0)->getConnection(), kept);
}

void TestConnectionPool::cleanerWalksUntilThePoolIsEmpty()
{
    // An idle limit of 0 makes every open link idle at once; steps of 1 ms and passes of 10 ms let
    // the walk finish within QTRY's default wait.
    setCleanupTimeouts(0, 1, 10);
    ConnectionPool pool;
    IdleLinkCleaner cleaner(pool);
    const QSharedPointer<IVConnection> first = link();
    const QSharedPointer<IVConnection> second = link();
    QVERIFY(first && second);
    // Kept in its own pointer so the test can end the routine later with setBusy(false) while the
    // cleaner runs.
    const QSharedPointer<HeldEntry> routine(new HeldEntry(QSharedPointer<IVConnection>(), true));
    pool.add(ConnectionPool::Entry(new HeldEntry(first)));
    pool.add(ConnectionPool::Entry(new HeldEntry(second)));
    pool.add(routine);
    cleaner.start();
    // The pool is not empty, so start begins a walk at once.
    QVERIFY(cleaner.isWalking());

    // Idle links are closed, then dropped; an entry whose routine runs waits for it.
    QTRY_COMPARE(pool.size(), 1);
    QVERIFY(first->isClosed() && second->isClosed());
    // The busy entry keeps the pool from emptying, and the walk goes on while it stays.
    QVERIFY(cleaner.isWalking());
    routine->setBusy(false);
    QTRY_COMPARE(pool.size(), 0);
    QTRY_VERIFY(!cleaner.isWalking());

    // The next entry starts the walk again.
    pool.add(ConnectionPool::Entry(new HeldEntry(QSharedPointer<IVConnection>())));
    // The walk ended on its own when the pool emptied, so start is called again for the new entry.
    cleaner.start();
    QTRY_COMPARE(pool.size(), 0);
    QTRY_VERIFY(!cleaner.isWalking());
}

void TestConnectionPool::cleanerStopEndsItsPauseAndHoldsOffStarts()
{
    // The idle limit stays as saved, so the open link is not idle; the 600000 ms pause between
    // passes is far longer than the 60 s stop may take.
    setCleanupTimeouts(m_timeouts.idleCloseSeconds, 0, 600000);
    ConnectionPool pool;
    IdleLinkCleaner cleaner(pool);
    const QSharedPointer<IVConnection> kept = link();
    QVERIFY(kept);
    pool.add(ConnectionPool::Entry(new HeldEntry(kept)));
    cleaner.start();
    QVERIFY(cleaner.isWalking());

    QElapsedTimer timer;
    timer.start();
    cleaner.stop();
    // Passes only if stop cut the pause short instead of sleeping it out.
    QVERIFY2(timer.elapsed() < 60000, "stop waited for the pause between walks");
    QVERIFY(!cleaner.isWalking());
    // Stopping ends the walk without touching the links still in the pool.
    QVERIFY(!kept->isClosed());

    // After stop, start leaves the cleaner idle until resume is called.
    cleaner.start();
    QVERIFY(!cleaner.isWalking());
    cleaner.resume();
    cleaner.start();
    QVERIFY(cleaner.isWalking());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The initializer lives until main returns, so QCA stays set up through the whole of qExec.
    QCA::Initializer qca;
    TestConnectionPool test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_connectionpool.moc"
