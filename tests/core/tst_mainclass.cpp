#include "commandrecord.h"
#include "hublogin.h"
#include "installerhandover.h"
#include "mainclass.h"
#include "standincontrol.h"
#include "threadpoolcapacity.h"

#include <QJsonArray>
#include <QSemaphore>
#include <QtCrypto>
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
    void mainLinkHandsOnOnlyHostCommands_data();
    void mainLinkHandsOnOnlyHostCommands();
    void shutdownStopsEveryThreadAndIsRepeatable();

private:
    QCA::Initializer m_qca;
    QTemporaryDir m_home;
    StandinProcess m_standin;
};

void TestMainClass::initTestCase()
{
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
    // Started before the hub exists: the first test makes it.
    const QJsonObject fixture{{QStringLiteral("users"), QJsonArray{StandinProcess::user(QStringLiteral("alice"), QStringLiteral("pw"))}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();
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
    // The version names the installer an update leaves for the next start.
    QVERIFY(InstallerHandOver::installerPath(mine->getVersion()).endsWith(QLatin1String("/setup1096.exe")));
    QCOMPARE(mine->commandTower()->thread(), mine->workingThreadB());
}

void TestMainClass::mainLinkHandsOnOnlyHostCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("handedOn");
    QTest::newRow("Local::") << "Local::userStatusChanged" << true;
    QTest::newRow("WebLocal::") << "WebLocal::chat" << true;
    QTest::newRow("a peer's record") << "Chat:::message" << false;
    QTest::newRow("a reply") << "pong" << false;
    QTest::newRow("local:: in another case") << "local::userStatusChanged" << false;
}

void TestMainClass::mainLinkHandsOnOnlyHostCommands()
{
    QFETCH(QString, command);
    QFETCH(bool, handedOn);

    MainClass* hub = MainClass::instance();
    QString error;
    const QSharedPointer<TcpConnection> link
        = HubLogin::openSession(QStringLiteral("alice"), QStringLiteral("pw"), nullptr, &error);
    QVERIFY2(link, qPrintable(error));
    hub->setMainConnection(link);
    // The hub's own wiring, on this thread: the first caller of instance()
    // above may have been a pool thread, which runs no queued slots.
    connect(link.data(), &MondrelConnection::signalCommandReceived, this,
            [hub](QString id, QString command) { hub->slotServerConnectionCommandReceived(id, command); });
    // Taken off the tower as they come, so no host job acts on them.
    QMutex mutex;
    QStringList handed;
    auto wasHandedOn = [&](const MtkConfig& record) {
        QMutexLocker locker(&mutex);
        return handed.contains(record.gv(QStringLiteral("ID")));
    };
    IOCommandsTower* tower = hub->commandTower();
    const QMetaObject::Connection taker = connect(
        tower, &IOCommandsTower::signalInputCommandReceived, this,
        [&, tower](QString id, QString) {
            tower->takeInputCommand(id);
            QMutexLocker locker(&mutex);
            handed << id;
        },
        Qt::DirectConnection);

    const MtkConfig pushed = commandRecord(command);
    // The link and the hub keep the server's order: once the marker behind
    // the record is handed on, the record was decided.
    const MtkConfig marker = commandRecord(QStringLiteral("WebLocal::marker"));
    QVERIFY(m_standin.control().push(QStringLiteral("alice"), pushed));
    QVERIFY(m_standin.control().push(QStringLiteral("alice"), marker));
    QTRY_VERIFY(wasHandedOn(marker));
    disconnect(taker);
    // Thread B has heard of them too: let it finish with them inside this
    // row, so nothing it logs falls between two test functions.
    QVERIFY(QMetaObject::invokeMethod(tower, [] {}, Qt::BlockingQueuedConnection));
    hub->setMainConnection(QSharedPointer<TcpConnection>());
    link->disconnectFromHost();

    QCOMPARE(wasHandedOn(pushed), handedOn);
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
