#include "mainclass.h"
#include "threadpoolcapacity.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

class TestMainClass : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void threadPoolCapacity_data();
    void threadPoolCapacity();
    void oneHubForConcurrentFirstCalls();
    void recordsOtherThanHostCommandsAreLeftAlone();
    void shutdownStopsEveryThreadAndIsRepeatable();

private:
    QTemporaryDir m_home;
};

void TestMainClass::initTestCase()
{
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
}

void TestMainClass::threadPoolCapacity_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("expected");
    QTest::newRow("few free threads") << 250 << 400 << 550;
    QTest::newRow("enough free threads") << 150 << 400 << 400;
    QTest::newRow("exactly 200 free") << 200 << 400 << 400;
}

void TestMainClass::threadPoolCapacity()
{
    QFETCH(int, active);
    QFETCH(int, maximum);
    QFETCH(int, expected);

    QThreadPool pool;
    pool.setMaxThreadCount(maximum);
    QSemaphore started, release;
    for (int i = 0; i < active; ++i) {
        QtConcurrent::run(&pool, [&] {
            started.release();
            release.acquire();
        });
    }
    QVERIFY(started.tryAcquire(active, 10000));
    ensureThreadPoolCapacity(&pool);
    QCOMPARE(pool.maxThreadCount(), expected);
    release.release(active);
    pool.waitForDone();
}

void TestMainClass::oneHubForConcurrentFirstCalls()
{
    // The constructing thread sleeps 200 ms in the middle; other first callers must wait for it.
    QList<QFuture<MainClass*>> calls;
    for (int i = 0; i < 8; ++i)
        calls << QtConcurrent::run([] { return MainClass::instance(); });
    MainClass* mine = MainClass::instance();
    QVERIFY(mine);
    for (QFuture<MainClass*>& call : calls)
        QCOMPARE(call.result(), mine);
    QVERIFY(mine->workingThreadA()->isRunning());
    QVERIFY(mine->workingThreadB()->isRunning());
    QCOMPARE(mine->getVersion(), 1096);
    QCOMPARE(mine->commandTower()->thread(), mine->workingThreadB());
}

void TestMainClass::recordsOtherThanHostCommandsAreLeftAlone()
{
    MainClass* hub = MainClass::instance();
    QSignalSpy spy(hub->commandTower(), &IOCommandsTower::signalInputCommandReceived);
    // Without a main connection nothing can be fetched, whatever the name.
    hub->slotServerConnectionCommandReceived("{1}", "Local::Logout");
    hub->slotServerConnectionCommandReceived("{2}", "pong");
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
}

void TestMainClass::shutdownStopsEveryThreadAndIsRepeatable()
{
    MainClass* hub = MainClass::instance();
    hub->shutdown();
    QVERIFY(hub->isShutDown());
    QVERIFY(!hub->workingThreadA()->isRunning());
    QVERIFY(!hub->workingThreadB()->isRunning());
    QVERIFY(hub->ioService().stopped());
    hub->shutdown();
}

QTEST_MAIN(TestMainClass)
#include "tst_mainclass.moc"
