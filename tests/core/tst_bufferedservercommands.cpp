// Buffered server records against the stand-in over real loopback links:
// the recipient's server, the web page, the main connection, and the file.

#include "bufferedservercommands.h"
#include "deliverytimings.h"
#include "filemode.h"
#include "ioservicethread.h"
#include "isolatedtestmain.h"
#include "mondreltimeouts.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "standincontrol.h"
#include "tcpconnection.h"
#include "vcryptography.h"
#include "vservercommands.h"
#include "vsignalsdispatcher.h"

#include <boost/asio/io_context_strand.hpp>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QtCrypto>
#include <QtTest>

#include <memory>

namespace {

// Used both in the fixture and by logIn(), so the two must agree.
const QString AlicePassword = QStringLiteral("alice-pw");
// Appended to the web base to form the sender's webUrl. setWebMode and the filter on "posts" use
// the same path.
const QString ConversationPath = QStringLiteral("/webconversation/conversationcommands.aspx");

QJsonObject fixture()
{
    return QJsonObject{{QStringLiteral("users"),
                        QJsonArray{StandinProcess::user(QStringLiteral("alice"), AlicePassword, 1631),
                                   StandinProcess::user(QStringLiteral("bob"), QStringLiteral("bob-pw"), 1632)}}};
}

// Builds a follower-removal record for alice, with a fresh ID so it can be found again in the
// "received" listing.
MtkConfig record(const QString& tag)
{
    MtkConfig r;
    r.SetID();
    r.sv(QStringLiteral("command"), QStringLiteral("Local::RemoveUserFromFollowers"));
    r.sv(QStringLiteral("username"), QStringLiteral("alice"));
    r.sv(QStringLiteral("tag"), tag);
    return r;
}

// Parses the saved-file layout: a qint32 count followed by that many QByteArrays, in Qt_4_6 stream
// format. ok is true only if the stream has no error and no bytes are left. For a negative count
// the loop never runs but the records remain unread, so ok is false. If a record is cut short, the
// loop stops at the stream error and the records read before it are returned.
QList<QByteArray> readLayout(const QByteArray& bytes, bool* ok)
{
    QList<QByteArray> records;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_6);
    qint32 count = 0;
    in >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QByteArray r;
        in >> r;
        records << r;
    }
    *ok = in.status() == QDataStream::Ok && in.atEnd();
    return records;
}

// Writes the layout that readLayout parses, with the same stream version, so tests can prepare
// files by hand.
QByteArray writeLayout(const QList<QByteArray>& records)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_6);
    out << static_cast<qint32>(records.size());
    for (const QByteArray& r : records)
        out << r;
    return bytes;
}

// A record's tag, or that of the record a store request carries.
QString tagOf(const MtkConfig& r)
{
    if (r.CheckKeyExist(QStringLiteral("tag")))
        return r.gv(QStringLiteral("tag"));
    MtkConfig inner;
    inner.DeserializeConfigBinary(r.GetValue(QStringLiteral("record")));
    return inner.gv(QStringLiteral("tag"));
}

// Reads alice's buffered file. A file that cannot be opened gives an empty list. A layout that
// does not parse cleanly gives the single entry "(damaged)", so any comparison with real tags
// fails.
QStringList tagsInFile()
{
    QFile file(BufferedServerCommands::fileName(QStringLiteral("alice")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    bool ok = false;
    QStringList tags;
    for (const QByteArray& bytes : readLayout(file.readAll(), &ok)) {
        MtkConfig r;
        r.DeserializeConfigBinary(bytes);
        tags << tagOf(r);
    }
    return ok ? tags : QStringList{QStringLiteral("(damaged)")};
}

QStringList tagsOf(const QList<MtkConfig>& records)
{
    QStringList tags;
    for (const MtkConfig& r : records)
        tags << tagOf(r);
    return tags;
}

} // namespace

// init() builds a new sender before each test and cleanup() drops it together with any main link.
// The server process and the io thread last for the whole run.
class TestBufferedServerCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void recordReachesTheRecipientsServer();
    void pluginRecordForAUserLeavesTheQueue();
    void recordsThatCannotGoDoNotHoldBackOthers();
    void webUserRecordPostedWhole();
    void recordAddedBeforeLoadKeepsTheFile();
    void damagedFile_data();
    void damagedFile();
    void stopWhileSendingKeepsTheOtherRecords();

private:
    void startSender();
    QSharedPointer<OmbrixAccount> account(const QString& user, const QString& password);
    QSharedPointer<TcpConnection> logIn();
    // The records of the recipient's exchange store that carry one of the tags.
    QStringList storedTags(const QString& user, const QStringList& tags);
    MtkConfig wrapped(const QString& recipient, const QString& tag);

    StandinProcess m_standin;
    QSharedPointer<OmbrixAccount> m_alice;
    // Thread and strand for the links that logIn() opens. The strand is released before the thread
    // in cleanupTestCase.
    std::unique_ptr<IoServiceThread> m_io;
    std::unique_ptr<boost::asio::io_context::strand> m_strand;
    VSignalsDispatcher m_dispatcher;

    // The sender reads m_main through environment.mainConnection while tests set and clear it, so
    // both sides go through this mutex.
    QMutex m_mainMutex;
    QSharedPointer<TcpConnection> m_main;
    std::unique_ptr<BufferedServerCommands> m_sender;
};

void TestBufferedServerCommands::initTestCase()
{
    QVERIFY(VCryptography::isAvailable());
    QString error;
    QVERIFY2(m_standin.start(fixture(), QStringList(), &error), qPrintable(error));
    m_standin.pointClientAt();
    m_alice = account(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_alice);
    m_io.reset(new IoServiceThread);
    m_strand.reset(new boost::asio::io_context::strand(m_io->io()));
}

void TestBufferedServerCommands::cleanupTestCase()
{
    m_strand.reset();
    m_io.reset();
    m_standin.stop();
}

void TestBufferedServerCommands::init()
{
    // Resets delivery timings to the defaults, clears the server hooks that earlier tests set
    // (delays, web modes), and removes the plugins storage folder before a new sender is built.
    DeliveryTimings::set(DeliveryTimings());
    m_standin.control().clearHooks();
    QDir(PSettings::GetStoragePath(QStringLiteral("/pluginsstorage"))).removeRecursively();
    startSender();
}

void TestBufferedServerCommands::cleanup()
{
    // The sender goes first. The link is then swapped out under the lock and disconnected outside
    // it, so mainConnection returns null from then on and the disconnect does not run while the
    // mutex is held.
    m_sender.reset();
    QSharedPointer<TcpConnection> main;
    {
        QMutexLocker locker(&m_mainMutex);
        main.swap(m_main);
    }
    if (main)
        main->disconnectFromHost();
}

// account always returns the one opened alice. mainConnection returns null until a test stores a
// logged-in link in m_main.
void TestBufferedServerCommands::startSender()
{
    BufferedServerCommands::Environment environment;
    const QSharedPointer<OmbrixAccount> alice = m_alice;
    environment.account = [alice] { return alice; };
    environment.mainConnection = [this] {
        QMutexLocker locker(&m_mainMutex);
        return m_main;
    };
    VSignalsDispatcher* dispatcher = &m_dispatcher;
    environment.dispatcher = dispatcher;
    environment.webUrl = m_standin.webBase() + ConversationPath;
    m_sender.reset(new BufferedServerCommands(environment));
}

QSharedPointer<OmbrixAccount> TestBufferedServerCommands::account(const QString& user, const QString& password)
{
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("accounts"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() != user)
            continue;
        QSharedPointer<OmbrixAccount> opened(new OmbrixAccount);
        if (opened->openAccount(entry.toObject().value(QStringLiteral("account")).toString(), password, true))
            return opened;
    }
    return QSharedPointer<OmbrixAccount>();
}

QSharedPointer<TcpConnection> TestBufferedServerCommands::logIn()
{
    // Logs in as alice on the test's own io thread and strand, port "2004".
    QSharedPointer<TcpConnection> link(new TcpConnection(m_io->io(), *m_strand));
    if (!link->connectToHost(m_standin.address(), QStringLiteral("2004"), m_standin.serverKey())
        || !VServerCommands::Login(QStringLiteral("alice"), AlicePassword, link))
        return QSharedPointer<TcpConnection>();
    return link;
}

// Adds " (keyed)" to a tag whose record carries bufferedmessagerecepient. A comparison against
// bare tags therefore also checks that the key is absent.
QStringList TestBufferedServerCommands::storedTags(const QString& user, const QStringList& tags)
{
    QStringList found;
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("stores"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() != user)
            continue;
        for (const QJsonValue& r : entry.toObject().value(QStringLiteral("records")).toArray()) {
            const MtkConfig stored = StandinControl::recordFromJson(r.toObject());
            if (tags.contains(stored.gv(QStringLiteral("tag"))))
                found << stored.gv(QStringLiteral("tag"))
                        + (stored.CheckKeyExist(QStringLiteral("bufferedmessagerecepient")) ? QStringLiteral(" (keyed)")
                                                                                            : QString());
        }
    }
    return found;
}

// As the follower removal builds it: a store request for the recipient.
MtkConfig TestBufferedServerCommands::wrapped(const QString& recipient, const QString& tag)
{
    // Wraps the record with alice's account for the recipient. tagOf finds its tag inside the
    // "record" value.
    return VServerCommands::prepareExchangeCommand(recipient, record(tag), m_alice);
}

void TestBufferedServerCommands::recordReachesTheRecipientsServer()
{
    // The wrapped record must reach bob's store unkeyed. The sender must then be idle with an
    // empty queue, and the file must hold no records, whether it is missing or empty.
    m_sender->add(QStringLiteral("bob"), wrapped(QStringLiteral("bob"), QStringLiteral("to bob")));
    QTRY_COMPARE_WITH_TIMEOUT(storedTags(QStringLiteral("bob"), {QStringLiteral("to bob")}),
                              QStringList{"to bob"}, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_sender->isSending(), 20000);
    QVERIFY(m_sender->queue().isEmpty());
    QCOMPARE(tagsInFile(), QStringList());
}

void TestBufferedServerCommands::pluginRecordForAUserLeavesTheQueue()
{
    // What a plug-in queues for a contact: a record of its own, not a request
    // to the service, which the server takes without a word unless asked for
    // a receipt.
    MtkConfig plain = record(QStringLiteral("plain"));
    plain.sv(QStringLiteral("command"), QStringLiteral("Notes:::sync"));
    m_sender->add(QStringLiteral("bob"), plain);
    // Polls the queue and the file together, because both must empty.
    QTRY_VERIFY_WITH_TIMEOUT(m_sender->queue().isEmpty() && tagsInFile().isEmpty(), 20000);
    MtkConfig arrived;
    // If several received records share the ID, the last one is kept. An empty result makes the
    // tag comparison fail.
    for (const MtkConfig& r : m_standin.control().records(QStringLiteral("received"))) {
        if (r.gv(QStringLiteral("ID")) == plain.gv(QStringLiteral("ID")))
            arrived = r;
    }
    QCOMPARE(arrived.gv(QStringLiteral("tag")), QStringLiteral("plain"));
    QVERIFY(!arrived.CheckKeyExist(QStringLiteral("bufferedmessagerecepient")));
}

void TestBufferedServerCommands::recordsThatCannotGoDoNotHoldBackOthers()
{
    // No main connection yet, and a recipient nobody knows.
    MtkConfig forServer = record(QStringLiteral("main"));
    forServer.sv(QStringLiteral("command"), QStringLiteral("Notes:::sync"));
    // m_main is still null here, so this record has no link to go over. "nobody" has no account.
    m_sender->addMainServerCommand(forServer);
    m_sender->add(QStringLiteral("nobody"), wrapped(QStringLiteral("nobody"), QStringLiteral("lost")));
    m_sender->add(QStringLiteral("bob"), wrapped(QStringLiteral("bob"), QStringLiteral("b1")));
    m_sender->add(QStringLiteral("bob"), wrapped(QStringLiteral("bob"), QStringLiteral("b2")));
    // The unsendable records must not block bob's, and they stay in the file in the order they
    // were added.
    QTRY_COMPARE_WITH_TIMEOUT(storedTags(QStringLiteral("bob"), {QStringLiteral("b1"), QStringLiteral("b2")}),
                              QStringList({"b1", "b2"}), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(tagsInFile(), QStringList({"main", "lost"}), 20000);

    // After a restart they are still there, and still do not hold anything back.
    m_sender.reset();
    startSender();
    m_sender->load();
    QCOMPARE(tagsOf(m_sender->queue()), QStringList({"main", "lost"}));
    m_sender->add(QStringLiteral("bob"), wrapped(QStringLiteral("bob"), QStringLiteral("b3")));
    QTRY_COMPARE_WITH_TIMEOUT(storedTags(QStringLiteral("bob"), {QStringLiteral("b3")}), QStringList{"b3"}, 20000);

    // Once the main connection is up, its record goes over it, marked for
    // notifications.
    const QSharedPointer<TcpConnection> main = logIn();
    QVERIFY(main);
    {
        QMutexLocker locker(&m_mainMutex);
        // Set under the lock, so the sender's next call to mainConnection returns this link.
        m_main = main;
    }
    MtkConfig arrived;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const MtkConfig& r : m_standin.control().records(QStringLiteral("received"))) {
                if (r.gv(QStringLiteral("ID")) == forServer.gv(QStringLiteral("ID")))
                    arrived = r;
            }
            return arrived.size() > 0;
        }(),
        20000);
    // The main-server record arrives with sendNotifications set to "true" and without
    // sendUsingMainConnection or bufferedmessagerecepient.
    QCOMPARE(arrived.gv(QStringLiteral("sendNotifications")), QStringLiteral("true"));
    QVERIFY(!arrived.CheckKeyExist(QStringLiteral("sendUsingMainConnection")));
    QVERIFY(!arrived.CheckKeyExist(QStringLiteral("bufferedmessagerecepient")));
    // The server's receipt takes it out of the queue.
    QTRY_COMPARE_WITH_TIMEOUT(tagsInFile(), QStringList{"lost"}, 20000);
    QCOMPARE(tagsOf(m_sender->queue()), QStringList{"lost"});
    // The record for the unknown user never reaches a store; it stays queued.
    QCOMPARE(storedTags(QStringLiteral("nobody"), {QStringLiteral("lost")}), QStringList());
}

void TestBufferedServerCommands::webUserRecordPostedWhole()
{
    MtkConfig posted = record(QStringLiteral("web"));
    // Non-ASCII text and bytes that include NUL and 0xff check that the post keeps every field
    // intact.
    posted.sv(QStringLiteral("text"), QStringLiteral("Gr\u00fc\u00dfe \u2603 \u65e5\u672c"));
    posted.SetValue(QStringLiteral("bytes"), QByteArray("\x00\xff", 2));
    // The page is put in "error" mode with count 1 before the add. The checks below still require
    // exactly one accepted post at this path, equal to posted, and an empty queue and file.
    m_standin.control().setWebMode(ConversationPath, QStringLiteral("error"), 1);
    m_sender->add(QStringLiteral("webuser"), posted);
    QTRY_VERIFY_WITH_TIMEOUT(m_sender->queue().isEmpty() && !m_sender->isSending(), 20000);
    QList<MtkConfig> accepted;
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("posts"))) {
        const QJsonObject post = entry.toObject();
        if (post.value(QStringLiteral("accepted")).toBool() && post.value(QStringLiteral("path")).toString() == ConversationPath)
            accepted << StandinControl::recordFromJson(post.value(QStringLiteral("record")).toObject());
    }
    QCOMPARE(accepted.size(), 1);
    QVERIFY(accepted.first() == posted);
    QCOMPARE(tagsInFile(), QStringList());
}

void TestBufferedServerCommands::recordAddedBeforeLoadKeepsTheFile()
{
    MtkConfig x1 = record(QStringLiteral("x1"));
    // x1 is keyed to "nobody" and x2 is marked for the main connection. Both go into the file
    // directly, without passing through the sender.
    x1.sv(QStringLiteral("bufferedmessagerecepient"), QStringLiteral("nobody"));
    MtkConfig x2 = record(QStringLiteral("x2"));
    x2.sv(QStringLiteral("sendUsingMainConnection"), QStringLiteral("true"));
    {
        QFile file(BufferedServerCommands::fileName(QStringLiteral("alice")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(writeLayout({x1.SerializeConfigBinary(), x2.SerializeConfigBinary()}));
    }
    // As a plug-in might, before the post-login load.
    m_sender->add(QStringLiteral("nobody"), record(QStringLiteral("x3")));
    QCOMPARE(tagsInFile(), QStringList({"x1", "x2", "x3"}));
    // A second load must not duplicate what the first one read.
    m_sender->load();
    m_sender->load();
    QCOMPARE(tagsOf(m_sender->queue()), QStringList({"x1", "x2", "x3"}));
    // stop() must leave the file with all three records.
    m_sender->stop();
    QCOMPARE(tagsInFile(), QStringList({"x1", "x2", "x3"}));
}

void TestBufferedServerCommands::damagedFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("kept");

    MtkConfig x1 = record(QStringLiteral("x1"));
    MtkConfig x2 = record(QStringLiteral("x2"));
    MtkConfig x3 = record(QStringLiteral("x3"));
    // All three records are keyed to "nobody" before serializing.
    for (MtkConfig* x : {&x1, &x2, &x3})
        x->sv(QStringLiteral("bufferedmessagerecepient"), QStringLiteral("nobody"));
    const QByteArray b1 = x1.SerializeConfigBinary();
    const QByteArray b2 = x2.SerializeConfigBinary();
    const QByteArray good = writeLayout({b1, b2, x3.SerializeConfigBinary()});
    // Offset of x2's length prefix: the qint32 count (4), b1's length prefix (4), then b1's bytes.
    // With a 100-byte b1, x2At is 108.
    const int x2At = 4 + 4 + b1.size();
    auto patched = [&good](int at, const QByteArray& bytes) {
        QByteArray file = good;
        file.replace(at, bytes.size(), bytes);
        return file;
    };

    QTest::newRow("whole") << good << QStringList({"x1", "x2", "x3"});
    // The file ends 20 bytes into x2's prefix and data, so only x1 reads whole.
    QTest::newRow("cut in the second record") << good.left(x2At + 20) << QStringList({"x1"});
    QTest::newRow("count beyond the file") << patched(0, QByteArray("\x00\x10\x00\x00", 4)) << QStringList();
    QTest::newRow("negative count") << patched(0, QByteArray("\xff\xff\xff\xff", 4)) << QStringList();
    QTest::newRow("record length beyond the file") << patched(x2At, QByteArray("\x7f\x00\x00\x00", 4))
                                                   << QStringList({"x1"});
    // x2's data bytes are overwritten with 0x01 but its length prefix is left intact. The stream
    // stays aligned, so x3 still reads and only x2 is lost.
    QTest::newRow("record that is not a record") << patched(x2At + 4, QByteArray(b2.size(), '\x01'))
                                                 << QStringList({"x1", "x3"});
    // A whole layout followed by three extra bytes. All records are kept, but the row still counts
    // as damaged, since only "whole" does not.
    QTest::newRow("bytes after the end") << good + QByteArray(3, 'e') << QStringList({"x1", "x2", "x3"});
}

void TestBufferedServerCommands::damagedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, kept);
    const QString path = BufferedServerCommands::fileName(QStringLiteral("alice"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    m_sender->load();
    QCOMPARE(tagsOf(m_sender->queue()), kept);
    // Every row except "whole" must leave a ".damaged" copy beside the file.
    const bool damaged = QTest::currentDataTag() != QByteArray("whole");
    QCOMPARE(QFile::exists(path + QStringLiteral(".damaged")), damaged);
    // The next save writes what was kept, whole.
    m_sender->add(QStringLiteral("nobody"), record(QStringLiteral("new")));
    QCOMPARE(tagsInFile(), kept + QStringList{"new"});
    // The file was written with the default mode, as earlier clients did:
    // its records, the damaged copy and the folder are the user's alone now.
    QCOMPARE(fileMode(path), QStringLiteral("600"));
    if (damaged)
        QCOMPARE(fileMode(path + QStringLiteral(".damaged")), QStringLiteral("600"));
    QCOMPARE(fileMode(QFileInfo(path).path()), QStringLiteral("700"));
}

void TestBufferedServerCommands::stopWhileSendingKeepsTheOtherRecords()
{
    // The store keeps the record at once but answers late: log-out comes in between.
    m_standin.control().delay(QStringLiteral("Server::sendExchangeCommand"), 1500, 1);
    m_sender->add(QStringLiteral("bob"), wrapped(QStringLiteral("bob"), QStringLiteral("in flight")));
    m_sender->add(QStringLiteral("nobody"), wrapped(QStringLiteral("nobody"), QStringLiteral("waiting")));
    QTRY_COMPARE_WITH_TIMEOUT(storedTags(QStringLiteral("bob"), {QStringLiteral("in flight")}),
                              QStringList{"in flight"}, 20000);
    // stop() runs after "in flight" is stored but before its answer, and it empties the queue at
    // once.
    m_sender->stop();
    QVERIFY(m_sender->queue().isEmpty());
    // The send completes: its record leaves the file, the other stays.
    QTRY_COMPARE_WITH_TIMEOUT(tagsInFile(), QStringList{"waiting"}, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_sender->isSending(), 20000);
    QCOMPARE(tagsInFile(), QStringList{"waiting"});
}

DOVRECAN_ISOLATED_TEST_MAIN(TestBufferedServerCommands, QCoreApplication)

#include "tst_bufferedservercommands.moc"
