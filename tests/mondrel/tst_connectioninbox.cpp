#include "connectioninbox.h"

#include <QFuture>
#include <QtConcurrent>
#include <QtTest>

namespace {

MtkConfig record(const QString& id, const QString& command = QStringLiteral("note"))
{
    MtkConfig r;
    r.sv(QStringLiteral("ID"), id);
    r.sv(QStringLiteral("command"), command);
    return r;
}

using Announcements = QList<ConnectionInbox::Announcement>;

Announcements offer(ConnectionInbox& inbox, const QString& id, bool receiverConnected = true)
{
    return inbox.offer(record(id), id, receiverConnected, [] { return false; });
}

} // namespace

// Who gets a record: the caller waiting for its "ID", or the held list and
// the announcement. Each row chooses the order of the two sides itself.
class TestConnectionInbox : public QObject
{
    Q_OBJECT

private slots:
    void waiterOrHeld_data();
    void waiterOrHeld();
    void recordWhileAnotherThreadWaits_data();
    void recordWhileAnotherThreadWaits();
    void announcementsWaitForTheRepeat();
};

enum class Order { WaiterFirst, RecordFirst, WaiterTimedOut, OtherId, LinkEnded };
Q_DECLARE_METATYPE(Order)

void TestConnectionInbox::waiterOrHeld_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<bool>("waiterGetsIt");
    QTest::addColumn<bool>("announced");

    QTest::newRow("waiter registered first") << Order::WaiterFirst << true << false;
    QTest::newRow("record first, taken with the waiter's step") << Order::RecordFirst << true << true;
    QTest::newRow("late waiter: timed out before the record") << Order::WaiterTimedOut << false << true;
    QTest::newRow("waiter for another ID") << Order::OtherId << false << true;
    QTest::newRow("link ended before the record") << Order::LinkEnded << false << true;
}

void TestConnectionInbox::waiterOrHeld()
{
    QFETCH(Order, order);
    QFETCH(bool, waiterGetsIt);
    QFETCH(bool, announced);

    ConnectionInbox inbox;
    const QString id = QStringLiteral("{a}");
    MtkConfig got;
    Announcements announcements;
    switch (order) {
    case Order::WaiterFirst: {
        const ConnectionInbox::WaiterPtr waiter = inbox.expect(id);
        announcements = offer(inbox, id);
        got = inbox.wait(waiter, 0);
        break;
    }
    case Order::RecordFirst: {
        announcements = offer(inbox, id);
        bool found = false;
        const ConnectionInbox::WaiterPtr waiter = inbox.takeOrExpect(id, &got, &found);
        QVERIFY(found);
        QVERIFY(!waiter);
        break;
    }
    case Order::WaiterTimedOut: {
        const ConnectionInbox::WaiterPtr waiter = inbox.expect(id);
        QCOMPARE(inbox.wait(waiter, 0).size(), 0);
        QCOMPARE(inbox.waiting(), 0);
        announcements = offer(inbox, id);
        break;
    }
    case Order::OtherId: {
        const ConnectionInbox::WaiterPtr waiter = inbox.expect(QStringLiteral("{b}"));
        announcements = offer(inbox, id);
        QCOMPARE(inbox.waiting(), 1);
        inbox.withdraw(waiter);
        break;
    }
    case Order::LinkEnded: {
        const ConnectionInbox::WaiterPtr waiter = inbox.expect(id);
        inbox.close();
        // Woken empty at once, whatever time it was given.
        QCOMPARE(inbox.wait(waiter, 60000).size(), 0);
        QVERIFY(!inbox.expect(id));
        announcements = offer(inbox, id);
        break;
    }
    }

    QCOMPARE(got.gv(QStringLiteral("ID")), waiterGetsIt ? id : QString());
    QCOMPARE(announcements.size(), announced ? 1 : 0);
    // A claimed record is gone; an unclaimed one is held for a later taker.
    MtkConfig held;
    QCOMPARE(inbox.take(id, &held), !waiterGetsIt);
    QCOMPARE(inbox.waiting(), 0);
}

void TestConnectionInbox::recordWhileAnotherThreadWaits_data()
{
    QTest::addColumn<bool>("waiterInPlaceFirst");
    QTest::newRow("the record arrives while the waiter waits") << true;
    QTest::newRow("the record is held before the waiter comes") << false;
}

void TestConnectionInbox::recordWhileAnotherThreadWaits()
{
    QFETCH(bool, waiterInPlaceFirst);

    ConnectionInbox inbox;
    const QString id = QStringLiteral("{late}");
    if (!waiterInPlaceFirst)
        QVERIFY(offer(inbox, id, false).isEmpty());

    // The other thread takes or registers in one step, as getCommand does.
    QFuture<MtkConfig> waiting = QtConcurrent::run([&inbox, id] {
        MtkConfig held;
        bool found = false;
        const ConnectionInbox::WaiterPtr waiter = inbox.takeOrExpect(id, &held, &found);
        return found ? held : inbox.wait(waiter, 10000);
    });
    if (waiterInPlaceFirst) {
        // The record is sent only once the waiter is registered.
        QTRY_COMPARE(inbox.waiting(), 1);
        QVERIFY(offer(inbox, id).isEmpty());
    }
    QCOMPARE(waiting.result().gv(QStringLiteral("ID")), id);
    QCOMPARE(inbox.waiting(), 0);
    // Neither path leaves anything to announce or to take again.
    QVERIFY(inbox.takeUnannounced().isEmpty());
    MtkConfig again;
    QVERIFY(!inbox.take(id, &again));
}

void TestConnectionInbox::announcementsWaitForTheRepeat()
{
    ConnectionInbox inbox;
    // Two records before any receiver: held, not announced.
    QVERIFY(offer(inbox, QStringLiteral("1"), false).isEmpty());
    QVERIFY(offer(inbox, QStringLiteral("2"), false).isEmpty());
    // A receiver connects; until its repeat runs, a new record waits its turn.
    inbox.requestRepeat();
    QVERIFY(offer(inbox, QStringLiteral("3")).isEmpty());
    const Announcements repeated = inbox.takeUnannounced();
    QCOMPARE(repeated.size(), 3);
    QCOMPARE(repeated.at(0).first, QStringLiteral("1"));
    QCOMPARE(repeated.at(1).first, QStringLiteral("2"));
    QCOMPARE(repeated.at(2).first, QStringLiteral("3"));
    // After the repeat, each record is announced as it comes, once.
    const Announcements next = offer(inbox, QStringLiteral("4"));
    QCOMPARE(next.size(), 1);
    QCOMPARE(next.first(), ConnectionInbox::Announcement(QStringLiteral("4"), QStringLiteral("note")));
    QVERIFY(inbox.takeUnannounced().isEmpty());
}

QTEST_MAIN(TestConnectionInbox)
#include "tst_connectioninbox.moc"
