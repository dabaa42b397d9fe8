#include "accountsavequeue.h"
#include "ombrixaccount.h"

#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>

namespace {

typedef AccountSaveQueue::Account Account;

// A busy flag and a save job that records its runs and, when asked, holds
// the first run until the test lets it go.
class SaveFixture
{
public:
    struct Run
    {
        Account account;
        bool toServer;
        QThread* thread;
    };

    SaveFixture()
        : queue([this] { return tryBegin(); }, [this] { busy = false; },
                [this](const Account& account, bool toServer) { save(account, toServer); })
    {
    }

    bool tryBegin()
    {
        bool expected = false;
        return busy.compare_exchange_strong(expected, true);
    }

    void save(const Account& account, bool toServer)
    {
        {
            QMutexLocker locker(&mutex);
            runs.append({account, toServer, QThread::currentThread()});
        }
        if (holdFirst.exchange(false)) {
            entered.release();
            proceed.acquire();
        }
        if (onSave)
            onSave();
    }

    QList<Run> takeRuns()
    {
        QMutexLocker locker(&mutex);
        return runs;
    }

    std::atomic<bool> busy{false};
    std::atomic<bool> holdFirst{false};
    QSemaphore entered;
    QSemaphore proceed;
    std::function<void()> onSave;
    QMutex mutex;
    QList<Run> runs;
    AccountSaveQueue queue;
};

// Runs a function on a thread of its own.
class Runner : public QThread
{
public:
    explicit Runner(std::function<void()> job) : m_job(std::move(job)) {}
    ~Runner() override { wait(); }

protected:
    void run() override { m_job(); }

private:
    std::function<void()> m_job;
};

} // namespace

class TestAccountSaveQueue : public QObject
{
    Q_OBJECT

private slots:
    void idleRequestSavesOnCallersThread();
    void requestsDuringASaveRunAfterIt_data();
    void requestsDuringASaveRunAfterIt();
    void concurrentRequestsAreNeverLost();
};

void TestAccountSaveQueue::idleRequestSavesOnCallersThread()
{
    SaveFixture f;
    const Account account(new OmbrixAccount);
    f.queue.request(account, true);
    const QList<SaveFixture::Run> runs = f.takeRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.at(0).account, account);
    QCOMPARE(runs.at(0).toServer, true);
    QCOMPARE(runs.at(0).thread, QThread::currentThread());
    QVERIFY(!f.busy);
    QCOMPARE(f.queue.waitingCount(), 0);
}

// While a save of account A runs, more requests arrive: they must return at
// once, and the saving thread runs them (merged per account) before it
// clears the busy flag.
void TestAccountSaveQueue::requestsDuringASaveRunAfterIt_data()
{
    QTest::addColumn<QString>("during");  // accounts asked for meanwhile: "a" or "b"
    QTest::addColumn<QString>("servers"); // per request: "1" upload, "0" file only
    QTest::addColumn<QString>("expected"); // runs after the first: account + upload flag

    QTest::newRow("one local save") << "a" << "0" << "a0";
    QTest::newRow("same account merges, one upload wins") << "aaa" << "010" << "a1";
    QTest::newRow("two accounts keep their order") << "bab" << "001" << "b1,a0";
    QTest::newRow("other account only") << "b" << "1" << "b1";
}

void TestAccountSaveQueue::requestsDuringASaveRunAfterIt()
{
    QFETCH(QString, during);
    QFETCH(QString, servers);
    QFETCH(QString, expected);

    SaveFixture f;
    const Account a(new OmbrixAccount);
    const Account b(new OmbrixAccount);
    f.holdFirst = true;
    Runner first([&] { f.queue.request(a, false); });
    first.start();
    f.entered.acquire();

    for (int i = 0; i < during.size(); ++i)
        f.queue.request(during.at(i) == QLatin1Char('a') ? a : b, servers.at(i) == QLatin1Char('1'));
    // Nothing ran on this thread: the requests were left to the running save.
    QCOMPARE(f.takeRuns().size(), 1);
    QVERIFY(f.busy);

    f.proceed.release();
    QVERIFY(first.wait(30000));

    const QList<SaveFixture::Run> runs = f.takeRuns();
    QStringList got;
    for (int i = 1; i < runs.size(); ++i) {
        got << QString(runs.at(i).account == a ? "a" : "b") + (runs.at(i).toServer ? "1" : "0");
        QCOMPARE(runs.at(i).thread, static_cast<QThread*>(&first));
    }
    QCOMPARE(got.join(QLatin1Char(',')), expected);
    QVERIFY(!f.busy);
    QCOMPARE(f.queue.waitingCount(), 0);
}

// Threads ask at the same moment, each after changing the account. Whatever
// the interleaving, when they are done a save must have started after the
// last change; else that change reaches the disk only with some later,
// unrelated save, or never. Many short rounds give the end of a save and a
// new request many chances to meet.
void TestAccountSaveQueue::concurrentRequestsAreNeverLost()
{
    SaveFixture f;
    const Account account(new OmbrixAccount);
    std::atomic<int> changes{0};
    std::atomic<int> lastSaved{0};
    f.onSave = [&] {
        const int seen = changes.load();
        int previous = lastSaved.load();
        while (seen > previous && !lastSaved.compare_exchange_weak(previous, seen)) {
        }
    };

    const int threads = 3;
    const int rounds = 2000;
    for (int round = 0; round < rounds; ++round) {
        QSemaphore go;
        QList<Runner*> runners;
        for (int t = 0; t < threads; ++t) {
            runners << new Runner([&, t] {
                go.acquire();
                ++changes;
                f.queue.request(account, t == 0);
            });
            runners.last()->start();
        }
        go.release(threads);
        for (Runner* r : runners)
            QVERIFY(r->wait(60000));
        qDeleteAll(runners);
        QCOMPARE(lastSaved.load(), changes.load());
        QVERIFY(!f.busy);
    }
    QCOMPARE(f.queue.waitingCount(), 0);
}

QTEST_GUILESS_MAIN(TestAccountSaveQueue)
#include "tst_accountsavequeue.moc"
