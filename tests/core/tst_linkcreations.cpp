// One link creation per user at a time: the bounded lock that gives up when
// told, and the answer a routine leaves for the caller waiting on it.

#include "linkcreations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>

class TestLinkCreations : public QObject
{
    Q_OBJECT

private slots:
    void oneCreationPerUser();
    void aWaitGivesUpWhenTold();
    void theRoutinesAnswer();
};

void TestLinkCreations::oneCreationPerUser()
{
    LinkCreations creations;
    const QString bob = QStringLiteral("bob");
    QVERIFY(creations.lock(bob, 1000, 100, {}));
    // The holder takes it again; others wait for bob but not for alice.
    QVERIFY(creations.lock(bob, 0, 100, {}));
    creations.unlock(bob);
    QVERIFY(!QtConcurrent::run([&] { return creations.lock(bob, 50, 10, {}); }).result());
    QVERIFY(QtConcurrent::run([&] {
                const bool taken = creations.lock(QStringLiteral("alice"), 50, 10, {});
                creations.unlock(QStringLiteral("alice"));
                return taken;
            }).result());

    QFuture<bool> waiter = QtConcurrent::run([&] {
        const bool taken = creations.lock(bob, 60000, 10, {});
        creations.unlock(bob);
        return taken;
    });
    creations.unlock(bob);
    QVERIFY(waiter.result());
}

void TestLinkCreations::aWaitGivesUpWhenTold()
{
    LinkCreations creations;
    const QString bob = QStringLiteral("bob");
    QVERIFY(creations.lock(bob, 1000, 100, {}));
    std::atomic<bool> stopping{false};
    std::atomic<int> asked{0};
    QElapsedTimer timer;
    timer.start();
    QFuture<bool> waiter = QtConcurrent::run([&] {
        return creations.lock(bob, 600000, 10, [&] {
            ++asked;
            return stopping.load();
        });
    });
    QTRY_VERIFY(asked.load() >= 2);
    QVERIFY(waiter.isRunning());
    stopping = true;
    QVERIFY(!waiter.result());
    QVERIFY2(timer.elapsed() < 60000, "the wait ran on after it was told to give up");
    creations.unlock(bob);
}

void TestLinkCreations::theRoutinesAnswer()
{
    LinkCreations creations;
    QString id = QStringLiteral("untouched");
    QVERIFY(!creations.result(QStringLiteral("bob"), &id));
    QCOMPARE(id, QStringLiteral("untouched"));
    creations.setResult(QStringLiteral("bob"), QStringLiteral("{link}"));
    creations.setResult(QStringLiteral("carol"), QString());
    QVERIFY(creations.result(QStringLiteral("bob"), &id));
    QCOMPARE(id, QStringLiteral("{link}"));
    // A routine that could make no link answers too: with an empty id.
    QVERIFY(creations.result(QStringLiteral("carol"), &id));
    QVERIFY(id.isEmpty());
    creations.clearResult(QStringLiteral("bob"));
    QVERIFY(!creations.result(QStringLiteral("bob"), &id));
}

QTEST_GUILESS_MAIN(TestLinkCreations)
#include "tst_linkcreations.moc"
