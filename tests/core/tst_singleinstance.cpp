/*
 * Tests the single-instance handshake over a local socket, from both sides. A later start calls
 * SingleInstance::askRunningInstanceToShow, which is expected to send "dovrecanwakeup" and to
 * report a running instance only on the exact answer "isrunning", even when that answer arrives in
 * two pieces; FakeRunningInstance plays the running side on a thread of its own.
 * SingleInstanceServer is then tested as the running side: it emits signalShowWindow and answers
 * only for the exact request, closes and deletes every peer, drops a silent peer after its peer
 * wait, takes over a stale socket file, keeps the file private to the user and refuses a name that
 * a live server holds. init gives each test function a fresh temporary folder, so socket names
 * never clash.
 */
#include "singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A running instance as the later start meets it, on a thread of its own
// because the later start blocks its thread while it waits for the answer.
class FakeRunningInstance : public QThread
{
public:
    FakeRunningInstance(const QString& name, const QList<QByteArray>& answer)
        : m_name(name)
        , m_answer(answer)
    {
    }
    // A failed check must not leave the thread running.
    ~FakeRunningInstance() override { wait(); }

    // Starts the thread and blocks on m_ready until run has tried to listen, so the caller
    // connects only once the server exists; returns whether listen succeeded.
    bool startListening()
    {
        start();
        m_ready.acquire();
        return m_listening;
    }

    QByteArray received() const { return m_received; }

protected:
    void run() override
    {
        // Created inside run so the server and its sockets belong to this thread.
        QLocalServer server;
        m_listening = server.listen(m_name);
        // Released before any waiting and whether or not listen succeeded, so startListening never
        // blocks.
        m_ready.release();
        if (!m_listening || !server.waitForNewConnection(10000))
            return;
        QLocalSocket* socket = server.nextPendingConnection();
        // Reads until 14 bytes, the length of "dovrecanwakeup", have come in, or until 5 seconds
        // pass with nothing new.
        while (m_received.size() < 14 && socket->waitForReadyRead(5000))
            m_received += socket->readAll();
        for (int i = 0; i < m_answer.size(); ++i) {
            if (i > 0)
                QThread::msleep(100); // lets the first piece arrive on its own
            socket->write(m_answer.at(i));
            socket->waitForBytesWritten(5000);
        }
        // Stays connected (silent when there is no answer) until the other side leaves.
        if (socket->state() == QLocalSocket::ConnectedState)
            socket->waitForDisconnected(5000);
    }

private:
    QString m_name;
    QList<QByteArray> m_answer;
    // Gets one release per run, which lets startListening return.
    QSemaphore m_ready;
    // Written by run before the release and read by startListening after the acquire, so the
    // semaphore orders the two.
    bool m_listening = false;
    // The test reads this through received only after wait has returned, when run is no longer
    // writing it.
    QByteArray m_received;
};

// What a crashed instance leaves: a socket file that nobody accepts on.
bool leaveStaleSocket(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // Zero-filled, so the copied path ends in a zero byte.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(bytes.size()) >= sizeof(address.sun_path))
        return false;
    memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        close(fd);
    return bound && QFile::exists(path);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void laterStart_data();
    void laterStart();

    void runningInstance_data();
    void runningInstance();
    void silentPeerDoesNotBlockOthers();

    void takesOverStaleSocket();
    void socketIsPrivateToUser();
    void leavesLiveInstanceAlone();

private:
    // Inside the per-test folder that init creates.
    QString serverPath() const { return m_dir->filePath(QStringLiteral("dovrecan")); }
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestSingleInstance::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestSingleInstance::laterStart_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QList<QByteArray>>("answer");
    QTest::addColumn<bool>("otherRunning");

    // Without a listener the running instance is never started and the later start must report
    // nobody.
    QTest::newRow("nobody listening") << false << QList<QByteArray>() << false;
    QTest::newRow("isrunning") << true << QList<QByteArray> { "isrunning" } << true;
    QTest::newRow("silence") << true << QList<QByteArray>() << false;
    QTest::newRow("wrong answer") << true << QList<QByteArray> { "notrunning" } << false;
    QTest::newRow("answer split in two writes") << true << QList<QByteArray> { "isru", "nning" } << true;
    // "isrunning!" carries one byte too many and must count as no answer; only the exact reply is
    // accepted.
    QTest::newRow("answer with trailing bytes") << true << QList<QByteArray> { "isrunning!" } << false;
}

void TestSingleInstance::laterStart()
{
    QFETCH(bool, listening);
    QFETCH(QList<QByteArray>, answer);
    QFETCH(bool, otherRunning);

    FakeRunningInstance running(serverPath(), answer);
    // When nothing listens the thread is never started, and the destructor's wait returns at once.
    if (listening)
        QVERIFY(running.startListening());

    QCOMPARE(SingleInstance::askRunningInstanceToShow(serverPath()), otherRunning);

    if (listening) {
        // The thread ends once the client has left, after which received can be read.
        QVERIFY(running.wait(10000));
        QCOMPARE(running.received(), QByteArray("dovrecanwakeup"));
    }
}

void TestSingleInstance::runningInstance_data()
{
    QTest::addColumn<QList<QByteArray>>("request");
    QTest::addColumn<bool>("shown");

    QTest::newRow("wake-up") << QList<QByteArray> { "dovrecanwakeup" } << true;
    QTest::newRow("wake-up in two writes") << QList<QByteArray> { "dovrecan", "wakeup" } << true;
    QTest::newRow("other bytes") << QList<QByteArray> { "hello" } << false;
    QTest::newRow("wake-up with trailing bytes") << QList<QByteArray> { "dovrecanwakeup!" } << false;
    // With an empty request the client writes nothing and leaves by itself.
    QTest::newRow("closes without a word") << QList<QByteArray>() << false;
}

void TestSingleInstance::runningInstance()
{
    QFETCH(QList<QByteArray>, request);
    QFETCH(bool, shown);

    SingleInstanceServer server;
    QVERIFY(server.listen(serverPath()));
    QSignalSpy show(&server, &SingleInstanceServer::signalShowWindow);

    QLocalSocket client;
    QSignalSpy disconnected(&client, &QLocalSocket::disconnected);
    client.connectToServer(serverPath());
    QVERIFY(client.waitForConnected(5000));
    for (const QByteArray& piece : request) {
        client.write(piece);
        client.flush();
        // Lets events run between the pieces, so they can reach the server as separate reads.
        QTest::qWait(0);
    }
    // The server decides nothing for a silent client, so the client has to leave by itself.
    if (request.isEmpty())
        client.disconnectFromServer();
    else
        QTRY_COMPARE(disconnected.count(), 1); // the server closes once it has decided

    QCOMPARE(show.count(), shown ? 1 : 0);
    QCOMPARE(client.readAll(), shown ? QByteArray("isrunning") : QByteArray());
    // Every accepted socket is deleted once its peer is gone.
    QTRY_COMPARE(server.findChildren<QLocalSocket*>().size(), 0);
}

void TestSingleInstance::silentPeerDoesNotBlockOthers()
{
    SingleInstanceServer server;
    // Sets the bound after which a peer that sends nothing is closed.
    server.setPeerWait(300);
    QVERIFY(server.listen(serverPath()));
    QSignalSpy show(&server, &SingleInstanceServer::signalShowWindow);

    QLocalSocket silent;
    QSignalSpy silentClosed(&silent, &QLocalSocket::disconnected);
    silent.connectToServer(serverPath());
    QVERIFY(silent.waitForConnected(5000));
    // Waits until the server holds the silent peer as a child socket, so the later client arrives
    // while it is still held.
    QTRY_COMPARE(server.findChildren<QLocalSocket*>().size(), 1);

    // Answered while the silent peer is still connected.
    QLocalSocket later;
    later.connectToServer(serverPath());
    QVERIFY(later.waitForConnected(5000));
    later.write("dovrecanwakeup");
    // 9 is the length of "isrunning".
    QTRY_COMPARE(later.bytesAvailable(), qint64(9));
    QCOMPARE(later.readAll(), QByteArray("isrunning"));
    QCOMPARE(show.count(), 1);
    QCOMPARE(silent.state(), QLocalSocket::ConnectedState);

    // And the silent one is dropped at the bound instead of held for ever.
    QTRY_COMPARE(silentClosed.count(), 1);
    QTRY_COMPARE(server.findChildren<QLocalSocket*>().size(), 0);
}

void TestSingleInstance::takesOverStaleSocket()
{
    // The stale socket file is at the path before listen is called; the server must replace it.
    QVERIFY(leaveStaleSocket(serverPath()));

    SingleInstanceServer server;
    QVERIFY(server.listen(serverPath()));

    QLocalSocket client;
    client.connectToServer(serverPath());
    QVERIFY(client.waitForConnected(5000));
    client.write("dovrecanwakeup");
    // A 9-byte reply shows the new server accepted the connection and answered.
    QTRY_COMPARE(client.bytesAvailable(), qint64(9));
}

void TestSingleInstance::socketIsPrivateToUser()
{
    SingleInstanceServer server;
    QVERIFY(server.listen(serverPath()));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Masks the group and other bits of the socket file; none of them may be set.
    QCOMPARE(QFileInfo(serverPath()).permissions() & others, QFile::Permissions());
}

void TestSingleInstance::leavesLiveInstanceAlone()
{
    QLocalServer live;
    QVERIFY(live.listen(serverPath()));

    SingleInstanceServer server;
    // listen must fail while a live server holds the name, instead of removing its socket file.
    QVERIFY(!server.listen(serverPath()));
    QVERIFY(!server.isListening());

    // The live instance keeps its name.
    QLocalSocket client;
    client.connectToServer(serverPath());
    QVERIFY(client.waitForConnected(5000));
    // The connection reaches the live server, so its socket file was left in place.
    QTRY_VERIFY(live.hasPendingConnections());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
