/*
 * Checks VNamedMutex, a lock keyed by a string, across threads. A name held by one thread keeps
 * other threads out until it is released. Distinct names pass, and case counts. Each thread may
 * re-lock a name it already holds. An unlock from a thread that holds nothing is expected to do
 * nothing. Whether a name is held is probed from a fresh thread with a zero-timeout tryLock,
 * because the holding thread would just re-enter, and every thread wait has a bound so a deadlock
 * fails the test instead of hanging.
 */
#include "vnamedmutex.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
// Whether another thread could take name right now.
bool freeForOthers(VNamedMutex& mutex, const QString& name)
{
    // Written only by the probe thread and read only after wait() returns, when that thread has
    // finished.
    bool got = false;
    std::unique_ptr<QThread> t(QThread::create([&] {
        // Timeout 0 makes this a pure probe that returns at once instead of waiting for the
        // holder, and a successful probe is released straight away so it leaves no hold behind.
        got = mutex.tryLock(name, 0);
        if (got)
            mutex.unlock(name);
    }));
    t->start();
    t->wait();
    return got;
}
} // namespace

class TestVNamedMutex : public QObject
{
    Q_OBJECT

private slots:
    void otherNamesPass();
    void sameNameBlocksUntilReleased();
    void recursivePerThread();
    void unlockByNonHolderIgnored();
    void manyThreadsExclusive();
};

void TestVNamedMutex::otherNamesPass()
{
    VNamedMutex mutex;
    mutex.lock(QStringLiteral("alice"));
    QVERIFY(!freeForOthers(mutex, QStringLiteral("alice")));
    QVERIFY(freeForOthers(mutex, QStringLiteral("bob")));
    // Names are compared with case, so "Alice" is a different lock from "alice".
    QVERIFY(freeForOthers(mutex, QStringLiteral("Alice")));
    mutex.unlock(QStringLiteral("alice"));
    QVERIFY(freeForOthers(mutex, QStringLiteral("alice")));
}

void TestVNamedMutex::sameNameBlocksUntilReleased()
{
    VNamedMutex mutex;
    QAtomicInt acquired;
    QSemaphore waiting;
    mutex.lock(QStringLiteral("alice"));
    std::unique_ptr<QThread> t(QThread::create([&] {
        // Released before lock() so the main thread knows this thread is running; it still cannot
        // tell whether lock() has begun to wait.
        waiting.release();
        mutex.lock(QStringLiteral("alice"));
        acquired.storeRelaxed(1);
        mutex.unlock(QStringLiteral("alice"));
    }));
    t->start();
    waiting.acquire();
    // Whatever the other thread has reached by now, it cannot be past lock().
    QCOMPARE(acquired.loadRelaxed(), 0);
    // The probe takes time, giving the blocked thread more chance to get in wrongly before
    // acquired is checked again.
    QVERIFY(!freeForOthers(mutex, QStringLiteral("alice")));
    QCOMPARE(acquired.loadRelaxed(), 0);
    mutex.unlock(QStringLiteral("alice"));
    // After the unlock the waiter must wake; the 10 s bound turns a missed wake-up into a failure
    // rather than a hang.
    QVERIFY(t->wait(10000));
    QCOMPARE(acquired.loadRelaxed(), 1);
}

void TestVNamedMutex::recursivePerThread()
{
    VNamedMutex mutex;
    mutex.lock(QStringLiteral("alice"));
    mutex.lock(QStringLiteral("alice"));
    // A third hold by the same thread succeeds at once even with timeout 0. Two unlocks then leave
    // one hold, so other threads stay out until the third unlock.
    QVERIFY(mutex.tryLock(QStringLiteral("alice"), 0));
    mutex.unlock(QStringLiteral("alice"));
    mutex.unlock(QStringLiteral("alice"));
    QVERIFY(!freeForOthers(mutex, QStringLiteral("alice")));
    mutex.unlock(QStringLiteral("alice"));
    QVERIFY(freeForOthers(mutex, QStringLiteral("alice")));
    // An extra unlock is harmless and does not leave a debt behind.
    mutex.unlock(QStringLiteral("alice"));
    mutex.lock(QStringLiteral("alice"));
    QVERIFY(!freeForOthers(mutex, QStringLiteral("alice")));
    mutex.unlock(QStringLiteral("alice"));
}

void TestVNamedMutex::unlockByNonHolderIgnored()
{
    VNamedMutex mutex;
    mutex.lock(QStringLiteral("alice"));
    // This thread never locked "alice", so its unlock must leave the main thread's hold in place.
    std::unique_ptr<QThread> t(QThread::create([&] { mutex.unlock(QStringLiteral("alice")); }));
    t->start();
    QVERIFY(t->wait(10000));
    QVERIFY(!freeForOthers(mutex, QStringLiteral("alice")));
    mutex.unlock(QStringLiteral("alice"));
    QVERIFY(freeForOthers(mutex, QStringLiteral("alice")));
}

// Holders of one name never overlap, however the threads interleave.
void TestVNamedMutex::manyThreadsExclusive()
{
    VNamedMutex mutex;
    QAtomicInt inside;
    QAtomicInt overlaps;
    QAtomicInt otherNameEntries;
    std::vector<std::unique_ptr<QThread>> threads;
    // Threads 0 to 3 contend for "shared"; threads 4 and 5 each use a name only they lock
    // ("other4", "other5").
    for (int n = 0; n < 6; ++n) {
        threads.emplace_back(QThread::create([&, n] {
            const QString name = n < 4 ? QStringLiteral("shared") : QStringLiteral("other%1").arg(n);
            for (int i = 0; i < 2000; ++i) {
                mutex.lock(name);
                if (n < 4) {
                    // fetchAndAdd returns the old count, so any nonzero value means another holder
                    // of "shared" was already inside; the yield widens that window.
                    if (inside.fetchAndAddRelaxed(1) != 0)
                        overlaps.ref();
                    QThread::yieldCurrentThread();
                    inside.deref();
                } else {
                    otherNameEntries.ref();
                }
                mutex.unlock(name);
            }
        }));
        threads.back()->start();
    }
    for (auto& t : threads)
        QVERIFY(t->wait(60000));
    QCOMPARE(overlaps.loadRelaxed(), 0);
    // Two private-name threads times 2000 entries each gives 4000; a lost or blocked entry shows
    // up here.
    QCOMPARE(otherNameEntries.loadRelaxed(), 4000);
}

QTEST_GUILESS_MAIN(TestVNamedMutex)

#include "tst_vnamedmutex.moc"
