/*
 * Drives ExchangeMessageQueue against FakeExchange, whose sender callback stands in for the
 * server. The fake logs every record it is handed, can refuse a given ID a planned number of
 * times, and can block on one record until the test releases it. Each test enqueues records with a
 * receiver, then gives the queue an account, start() and enableChecking() before anything goes
 * out. It calls stopChecking() before reading the log, so no later send can change it. The log and
 * the plans sit behind one mutex because the sender runs while the test thread polls them, and the
 * held send blocks outside that lock.
 */
#include "exchangemessagequeue.h"
#include "ombrixaccount.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {
// No record handed to the sender may still carry this key; the sender logs whether it does, and
// refusedRecordsGoBehindTheOthers fails if any did.
const char ReceiverKey[] = "exchangecommandreceiver";

// The fake sender reads the ID key back to tell records apart in its log and in its refusal and
// hold plans.
MtkConfig record(const QString& id)
{
    MtkConfig r;
    r.sv(QStringLiteral("ID"), id);
    r.sv(QStringLiteral("command"), QStringLiteral("Local::vcardupdate"));
    return r;
}
} // namespace

// Stands in for the server's exchange store: records what it is handed,
// refuses by plan and can hold one record until the test lets it go.
class FakeExchange
{
public:
    // One entry per call of the sender, in call order; account keeps only the raw pointer, so
    // tests can compare it with the account they set.
    struct Sent
    {
        QString receiver;
        QString id;
        bool receiverKeyLeft = false;
        OmbrixAccount* account = nullptr;
    };

    // Sets, not adds, the refusals left for id, so a later call overwrites an earlier one. The
    // data-driven test calls it once per list entry with that entry's count, so {A, A} sets A to
    // 2, twice.
    void refuse(const QString& id, int times)
    {
        QMutexLocker locker(&m_mutex);
        m_refusals[id] = times;
    }

    // The sender blocks on this record until release() and then answers accepted.
    void holdRecord(const QString& id, bool accepted)
    {
        QMutexLocker locker(&m_mutex);
        m_held = id;
        m_heldAnswer = accepted;
    }
    // True only while the sender is blocked on the held record; tests poll it to know the send is
    // in flight before they stop or clear the queue.
    bool holding() const { return m_holding; }
    void release() { m_gate.release(); }

    QStringList sentIds()
    {
        QMutexLocker locker(&m_mutex);
        QStringList ids;
        for (const Sent& s : qAsConst(m_sent))
            ids << s.id;
        return ids;
    }
    QList<Sent> sent()
    {
        QMutexLocker locker(&m_mutex);
        return m_sent;
    }

    // Returns the callback the queue calls once per record; returning false makes the queue try
    // that record again later, as the expected orders below show.
    ExchangeMessageQueue::Sender sender()
    {
        return [this](const QString& receiver, const MtkConfig& r, const QSharedPointer<OmbrixAccount>& account) {
            const QString id = r.gv(QStringLiteral("ID"));
            bool hold = false;
            bool answer = true;
            {
                QMutexLocker locker(&m_mutex);
                // The send is logged before the plan is applied, so refused and held sends also
                // appear in sentIds().
                m_sent.append({receiver, id, r.CheckKeyExist(QLatin1String(ReceiverKey)), account.data()});
                if (id == m_held) {
                    hold = true;
                    answer = m_heldAnswer;
                    // Clearing m_held makes a hold one-shot: a retry of the same ID goes through
                    // the refusal plan or is accepted.
                    m_held.clear();
                } else if (m_refusals.value(id) > 0) {
                    --m_refusals[id];
                    answer = false;
                }
            }
            // Blocks only after the lock is released, so sentIds() and sent() called from the test
            // never wait behind a held send.
            if (hold) {
                m_holding = true;
                // Bounded so that a broken queue fails the test instead of hanging it.
                m_gate.tryAcquire(1, 30000);
                m_holding = false;
            }
            return answer;
        };
    }

private:
    QMutex m_mutex;
    QList<Sent> m_sent;
    QHash<QString, int> m_refusals;
    QString m_held;
    bool m_heldAnswer = true;
    // Written by the blocked sender and read by the test through holding(), hence atomic.
    std::atomic<bool> m_holding{false};
    QSemaphore m_gate;
};

class TestExchangeMessageQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedRecordsGoBehindTheOthers_data();
    void refusedRecordsGoBehindTheOthers();
    void nothingGoesOutUntilEnabledWithAnAccount_data();
    void nothingGoesOutUntilEnabledWithAnAccount();
    void stopBeforeTheLoopRunsIsKept();
    void stopWithoutAStartDoesNotBlockTheNextLogin();
    void stopDuringASlowSendWaitsForItsResult();
    void clearDropsThePreviousUsersRecords();
    void clearDuringARefusedSendDropsTheRetry();

private:
    QTemporaryDir m_home;
    QSharedPointer<OmbrixAccount> m_account{new OmbrixAccount};
};

// Puts the XDG data and config locations in the temporary directory, so any file placed through
// them during the run lands there.
void TestExchangeMessageQueue::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
}

// Each expected list is the full send order, with a refused record going to the back. With A
// refused twice, A is tried, then B and C, then A again. That second A is refused, and A is the
// only record left, so it is sent a third time.
void TestExchangeMessageQueue::refusedRecordsGoBehindTheOthers_data()
{
    QTest::addColumn<QStringList>("refusedOnce"); // each entry refuses that record one more time
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("all accepted") << QStringList() << QStringList({"A", "B", "C"});
    QTest::newRow("head refused") << QStringList({"A"}) << QStringList({"A", "B", "C", "A"});
    QTest::newRow("middle refused") << QStringList({"B"}) << QStringList({"A", "B", "C", "B"});
    QTest::newRow("head refused twice") << QStringList({"A", "A"}) << QStringList({"A", "B", "C", "A", "A"});
    QTest::newRow("two refused") << QStringList({"A", "C"}) << QStringList({"A", "B", "C", "A", "C"});
}

void TestExchangeMessageQueue::refusedRecordsGoBehindTheOthers()
{
    QFETCH(QStringList, refusedOnce);
    QFETCH(QStringList, expected);

    FakeExchange server;
    for (const QString& id : qAsConst(refusedOnce))
        server.refuse(id, refusedOnce.count(id));
    ExchangeMessageQueue queue(nullptr, server.sender());
    queue.enqueue(record(QStringLiteral("A")), QStringLiteral("alice"));
    queue.enqueue(record(QStringLiteral("B")), QStringLiteral("bob"));
    queue.enqueue(record(QStringLiteral("C")), QStringLiteral("carol"));
    // Records are enqueued before the account and the start; nothing may go out before
    // enableChecking().
    queue.setAccount(m_account);
    queue.start();
    queue.enableChecking();

    // Waits for the queue to drain; the stop that follows ensures no further send changes the log
    // being compared.
    QTRY_COMPARE(queue.count(), 0);
    queue.stopChecking();
    QCOMPARE(server.sentIds(), expected);
    // The receiver given to enqueue must come back with its own record, retries included.
    const QHash<QString, QString> receivers = {{"A", "alice"}, {"B", "bob"}, {"C", "carol"}};
    for (const FakeExchange::Sent& s : server.sent()) {
        QCOMPARE(s.receiver, receivers.value(s.id));
        QVERIFY2(!s.receiverKeyLeft, "the receiver key travels only inside the queue");
        QCOMPARE(s.account, m_account.data());
    }
}

void TestExchangeMessageQueue::nothingGoesOutUntilEnabledWithAnAccount_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("account");
    // Each row lacks exactly one of the two conditions for sending.
    QTest::newRow("running, not enabled") << false << true;
    QTest::newRow("enabled, no account") << true << false;
}

void TestExchangeMessageQueue::nothingGoesOutUntilEnabledWithAnAccount()
{
    QFETCH(bool, enable);
    QFETCH(bool, account);

    FakeExchange server;
    ExchangeMessageQueue queue(nullptr, server.sender());
    queue.enqueue(record(QStringLiteral("early")), QStringLiteral("alice"));
    if (account)
        queue.setAccount(m_account);
    queue.start();
    if (enable)
        queue.enableChecking();
    queue.enqueue(record(QStringLiteral("late")), QStringLiteral("bob"));
    // The stop returns once the loop has ended, so nothing can go out afterwards.
    queue.stopChecking();
    QVERIFY(!queue.isRunning());
    QCOMPARE(server.sentIds(), QStringList());
    // Both records stay queued, the one enqueued after start() included.
    QCOMPARE(queue.count(), 2);

    // The next login: started again, enabled, with the account.
    queue.setAccount(m_account);
    queue.start();
    queue.enableChecking();
    // The two records go out in the order they were enqueued.
    QTRY_COMPARE(server.sentIds(), QStringList({"early", "late"}));
    queue.stopChecking();
}

// stopChecking() comes right after start(), before enableChecking(). The queue must still be
// stopped afterwards, and a second start() with the account kept from before must send A.
void TestExchangeMessageQueue::stopBeforeTheLoopRunsIsKept()
{
    FakeExchange server;
    ExchangeMessageQueue queue(nullptr, server.sender());
    queue.setAccount(m_account);
    queue.enqueue(record(QStringLiteral("A")), QStringLiteral("alice"));
    queue.start();
    queue.stopChecking();
    QVERIFY(!queue.isRunning());
    QCOMPARE(server.sentIds(), QStringList());

    // A login that follows still runs normally.
    queue.start();
    queue.enableChecking();
    QTRY_COMPARE(server.sentIds(), QStringList({"A"}));
    queue.stopChecking();
    QVERIFY(!queue.isRunning());
}

void TestExchangeMessageQueue::stopWithoutAStartDoesNotBlockTheNextLogin()
{
    FakeExchange server;
    ExchangeMessageQueue queue(nullptr, server.sender());
    queue.stopChecking(); // log-out before any login
    queue.setAccount(m_account);
    queue.enqueue(record(QStringLiteral("A")), QStringLiteral("alice"));
    queue.start();
    queue.enableChecking();
    QTRY_COMPARE(server.sentIds(), QStringList({"A"}));
    queue.stopChecking();
}

void TestExchangeMessageQueue::stopDuringASlowSendWaitsForItsResult()
{
    FakeExchange server;
    // The first send of slow blocks until release() and then answers refused.
    server.holdRecord(QStringLiteral("slow"), false);
    ExchangeMessageQueue queue(nullptr, server.sender());
    queue.setAccount(m_account);
    queue.enqueue(record(QStringLiteral("slow")), QStringLiteral("alice"));
    queue.start();
    queue.enableChecking();
    QTRY_VERIFY(server.holding());

    // The server answers while the stop is waiting.
    bool answered = false;
    // A zero-time single shot fires only from an event loop, so answered becoming true shows
    // stopChecking() processed events while it waited for the held send.
    QTimer::singleShot(0, [&] {
        answered = true;
        server.release();
    });
    queue.stopChecking();
    QVERIFY(answered);
    QVERIFY(!queue.isRunning());
    // The refusal was handled before the stop returned: the record is queued again.
    QCOMPARE(queue.count(), 1);
    QCOMPARE(server.sentIds(), QStringList({"slow"}));
}

void TestExchangeMessageQueue::clearDropsThePreviousUsersRecords()
{
    FakeExchange server;
    ExchangeMessageQueue queue(nullptr, server.sender());
    queue.setAccount(m_account);
    queue.enqueue(record(QStringLiteral("previous-1")), QStringLiteral("alice"));
    queue.enqueue(record(QStringLiteral("previous-2")), QStringLiteral("bob"));
    // The queue was never started; clear() must drop both queued records before the next user's
    // account is set.
    queue.stopChecking();
    queue.clear();

    QSharedPointer<OmbrixAccount> next(new OmbrixAccount);
    queue.setAccount(next);
    queue.enqueue(record(QStringLiteral("next")), QStringLiteral("carol"));
    queue.start();
    queue.enableChecking();
    QTRY_COMPARE(queue.count(), 0);
    queue.stopChecking();
    QCOMPARE(server.sentIds(), QStringList({"next"}));
    // The send uses the account set last, not the one set before clear().
    QCOMPARE(server.sent().first().account, next.data());
}

void TestExchangeMessageQueue::clearDuringARefusedSendDropsTheRetry()
{
    FakeExchange server;
    server.holdRecord(QStringLiteral("previous"), false);
    ExchangeMessageQueue queue(nullptr, server.sender());
    queue.setAccount(m_account);
    queue.enqueue(record(QStringLiteral("previous")), QStringLiteral("alice"));
    queue.start();
    queue.enableChecking();
    QTRY_VERIFY(server.holding());

    // Cleared while the send of previous is still held in the sender.
    queue.clear();
    QSharedPointer<OmbrixAccount> next(new OmbrixAccount);
    queue.setAccount(next);
    queue.enqueue(record(QStringLiteral("next")), QStringLiteral("carol"));
    // The release answers previous with a refusal; count 0 and a log with only next after it show
    // the retry was not queued again.
    server.release();
    QTRY_COMPARE(queue.count(), 0);
    queue.stopChecking();
    QCOMPARE(server.sentIds(), QStringList({"previous", "next"}));
    QCOMPARE(server.sent().last().account, next.data());
}

QTEST_GUILESS_MAIN(TestExchangeMessageQueue)
#include "tst_exchangemessagequeue.moc"
