// A loop thread's rest: it ends at its deadline, at once when there is
// enough to do, and at the wake that follows the change, however the two
// threads interleave; nothing polls.

#include "interruptiblerest.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

class TestInterruptibleRest : public QObject
{
    Q_OBJECT

private slots:
    void endsAtTheDeadline();
    void endsAtOnceWhenThereIsEnoughToDo();
    void wakeAfterTheChangeEndsAnEndlessRest_data();
    void wakeAfterTheChangeEndsAnEndlessRest();
};

void TestInterruptibleRest::endsAtTheDeadline()
{
    InterruptibleRest rest;
    QDeadlineTimer deadline(20);
    rest.rest(deadline, [] { return false; });
    QVERIFY(deadline.hasExpired());
}

void TestInterruptibleRest::endsAtOnceWhenThereIsEnoughToDo()
{
    InterruptibleRest rest;
    QDeadlineTimer deadline(QDeadlineTimer::Forever);
    rest.rest(deadline, [] { return true; });
    QVERIFY(!deadline.hasExpired());
}

void TestInterruptibleRest::wakeAfterTheChangeEndsAnEndlessRest_data()
{
    QTest::addColumn<bool>("changeBeforeTheRest");
    QTest::newRow("the rest has begun") << false;
    QTest::newRow("the change came first") << true;
}

void TestInterruptibleRest::wakeAfterTheChangeEndsAnEndlessRest()
{
    QFETCH(bool, changeBeforeTheRest);
    InterruptibleRest rest;
    std::atomic<bool> enough{false};
    std::atomic<int> asked{0};
    if (changeBeforeTheRest) {
        enough = true;
        rest.wake();
    }
    std::unique_ptr<QThread> sleeper(QThread::create([&] {
        rest.rest(QDeadlineTimer(QDeadlineTimer::Forever), [&] {
            ++asked;
            return enough.load();
        });
    }));
    sleeper->start();
    if (!changeBeforeTheRest) {
        // Asked once before its first sleep, and not again until woken.
        QTRY_VERIFY(asked > 0);
        enough = true;
        rest.wake();
    }
    QVERIFY(sleeper->wait(10000));
}

QTEST_GUILESS_MAIN(TestInterruptibleRest)

#include "tst_interruptiblerest.moc"
