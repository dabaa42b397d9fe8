// Buffered peer records over real loopback links, the queue file, and the
// fall-backs to the stand-in's exchange store and web page.

#include "bufferedcommands.h"
#include "deliverytimings.h"
#include "filemode.h"
#include "iocommandstower.h"
#include "ioservicethread.h"
#include "isolatedtestmain.h"
#include "loopbackpeerlinks.h"
#include "nullplugin.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "standincontrol.h"
#include "tcpconnection.h"
#include "testmessages.h"
#include "vcryptography.h"
#include "vservercommands.h"
#include "vsignalsdispatcher.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QtCrypto>
#include <QtTest>

#include <boost/asio/io_context_strand.hpp>

#include <functional>
#include <memory>

namespace {

const QString AlicePassword = QStringLiteral("alice-pw");
const QString BobPassword = QStringLiteral("bob-pw");
const QString ConversationPath = QStringLiteral("/webconversation/conversationcommands.aspx");

// There are three users. The loopback pair links only alice and bob, so records for carol can
// leave only through the exchange store.
QJsonObject fixture()
{
    return QJsonObject{{QStringLiteral("users"),
                        QJsonArray{StandinProcess::user(QStringLiteral("alice"), AlicePassword, 1621),
                                   StandinProcess::user(QStringLiteral("bob"), BobPassword, 1622),
                                   StandinProcess::user(QStringLiteral("carol"), QStringLiteral("carol-pw"), 1623)}}};
}

// A record whose binary form is exactly size bytes, its data a pattern in
// which a misplaced slice shows.
MtkConfig recordOfSize(int size, const QString& tag)
{
    // The record is built with an empty data value first, so that base measures everything except
    // the padding. For example, size 65537 gets 65537 minus base data bytes. size must be at least
    // base.
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("Test:::bulk"));
    record.sv(QStringLiteral("tag"), tag);
    record.SetValue(QStringLiteral("data"), QByteArray());
    const int base = record.SerializeConfigBinary().size();
    QByteArray data(size - base, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7 + i / 65536) % 251);
    record.SetValue(QStringLiteral("data"), data);
    return record;
}

MtkConfig smallRecord(const QString& tag)
{
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("Test:::small"));
    record.sv(QStringLiteral("tag"), tag);
    return record;
}

// Receivers add "Ombrix::sender". Removing it lets a received record be compared with the record
// that was sent.
MtkConfig withoutSender(MtkConfig record)
{
    record.RemoveKey(QStringLiteral("Ombrix::sender"));
    return record;
}

QStringList tagsOf(const QList<MtkConfig>& records)
{
    QStringList tags;
    for (const MtkConfig& record : records)
        tags << record.gv(QStringLiteral("tag"));
    return tags;
}

// Parts and their acknowledgements share the command name. Only acknowledgements carry "response".
bool isPart(const MtkConfig& record)
{
    return record.gv(QStringLiteral("command")) == QLatin1String("User::bufferedCommand")
        && !record.CheckKeyExist(QStringLiteral("response"));
}

// The file layout, read and written here independently of the class.
struct FileEntry
{
    QString receiver;
    QList<QByteArray> records;
};

// Uses the QDataStream Qt_4_6 format. The file holds the entry count, then for each entry its
// record count before the receiver name, then each record as length-prefixed bytes.
QByteArray writeLayout(const QList<FileEntry>& entries)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_6);
    out << static_cast<qint32>(entries.size());
    for (const FileEntry& entry : entries) {
        out << static_cast<qint32>(entry.records.size()) << entry.receiver;
        for (const QByteArray& record : entry.records)
            out << record;
    }
    return bytes;
}

QList<FileEntry> readLayout(const QByteArray& bytes, bool* ok)
{
    QList<FileEntry> entries;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_6);
    qint32 count = 0;
    in >> count;
    // Reading stops at the first stream error. A count larger than the data ends in ReadPastEnd,
    // and a negative count gives no rounds at all.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        FileEntry entry;
        qint32 records = 0;
        in >> records >> entry.receiver;
        for (qint32 j = 0; j < records && in.status() == QDataStream::Ok; ++j) {
            QByteArray record;
            in >> record;
            entry.records << record;
        }
        // An entry read only in part is still appended, so callers can see what came before the
        // damage. ok reports it.
        entries << entry;
    }
    *ok = in.status() == QDataStream::Ok && in.atEnd();
    return entries;
}

// A missing file gives empty bytes. readLayout reports those as not ok, because even the count
// cannot be read, so checks of ok also require the file to exist.
QByteArray fileBytes(const QString& user)
{
    QFile file(BufferedCommands::fileName(user));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList receiversInFile(const QString& user)
{
    bool ok = false;
    QStringList receivers;
    for (const FileEntry& entry : readLayout(fileBytes(user), &ok))
        receivers << entry.receiver;
    // A damaged file becomes a marker value, so that QTRY_COMPARE keeps polling and prints
    // something readable.
    return ok ? receivers : QStringList{QStringLiteral("(damaged)")};
}

// Only signalReceived matters here: it records "updateCommandProgress".
class ProgressPlugin : public QObject, public NullPlugin
{
    Q_OBJECT
    Q_INTERFACES(IVPlugin)

public:
    std::function<void(const QMap<QString, QVariant>&)> onProgress;

    // Returns a copy taken under the lock, because signalReceived can run on the sending job's
    // thread.
    QList<QMap<QString, QVariant>> tables()
    {
        QMutexLocker locker(&m_mutex);
        return m_tables;
    }

    QString getPluginName() override { return QStringLiteral("progress"); }
    void signalReceived(QString event, QMap<QString, QVariant> parameters) override
    {
        if (event != QLatin1String("updateCommandProgress"))
            return;
        {
            QMutexLocker locker(&m_mutex);
            m_tables.append(parameters);
        }
        // The handler runs after the lock is released, so it can call back into the sender, and so
        // into this plug-in again, without waiting on m_mutex.
        if (onProgress)
            onProgress(parameters);
    }

private:
    QMutex m_mutex;
    QList<QMap<QString, QVariant>> m_tables;
};

// One user's client as far as buffered records go: its mailbox, event hub,
// a plug-in, and the sender over one end of a loopback link.
class Side
{
public:
    Side(const QSharedPointer<OmbrixAccount>& account, const std::shared_ptr<LoopbackPeerEnd>& end,
         const QString& webUrl)
        : m_account(account)
        , m_end(end)
        , m_webUrl(webUrl)
    {
        // The dispatcher's only plug-in is this side's own.
        m_dispatcher.setPluginSource([this] { return QList<QObject*>{&plugin}; });
        // With direct connections, the handlers run on whichever thread emits, often a job thread,
        // so each one locks m_mutex against the test thread reading the lists. The input is taken
        // from the tower as soon as it arrives.
        QObject::connect(&m_tower, &IOCommandsTower::signalInputCommandReceived, &m_tower,
                         [this](const QString& id, const QString&) {
                             const MtkConfig record = m_tower.takeInputCommand(id);
                             QMutexLocker locker(&m_mutex);
                             m_inputs << record;
                         },
                         Qt::DirectConnection);
        QObject::connect(&m_dispatcher, &VSignalsDispatcher::signalUserUploadProgress, &m_dispatcher,
                         [this](const QString& user, int percent) {
                             QMutexLocker locker(&m_mutex);
                             m_uploads[user] << percent;
                         },
                         Qt::DirectConnection);
        QObject::connect(&m_dispatcher, &VSignalsDispatcher::signalUserDownloadProgress, &m_dispatcher,
                         [this](const QString& user, int percent) {
                             QMutexLocker locker(&m_mutex);
                             m_downloads[user] << percent;
                         },
                         Qt::DirectConnection);
        start();
    }

    ~Side() { end(); }

    // A fresh sender over the same file and link, as after a restart.
    void start()
    {
        BufferedCommands::Environment environment;
        const QSharedPointer<OmbrixAccount> account = m_account;
        // The lambda captures its own copy of the shared account pointer, not the Side, so it does
        // not depend on the member.
        environment.account = [account] { return account; };
        VSignalsDispatcher* dispatcher = &m_dispatcher;
        environment.dispatcher = dispatcher;
        IOCommandsTower* tower = &m_tower;
        environment.inputMailbox = tower;
        environment.links = m_end;
        environment.webUrl = m_webUrl;
        buffered.reset(new BufferedCommands(environment));
        // The link hands incoming records to the new sender. end clears this first.
        m_end->setReceiver(buffered.get());
    }

    // The program ends: nothing is waited for but the jobs.
    void end()
    {
        // end can be called more than once. After the first call buffered is null, so the
        // destructor after an explicit end does nothing.
        if (!buffered)
            return;
        // The receiver is cleared before stop, so nothing from the link reaches a sender being
        // shut down. Connections held by a test are released before the sender is destroyed.
        m_end->setReceiver(nullptr);
        buffered->stop();
        m_end->releaseConnections();
        buffered.reset();
    }

    QList<MtkConfig> inputs()
    {
        QMutexLocker locker(&m_mutex);
        return m_inputs;
    }
    QList<int> uploads(const QString& user)
    {
        QMutexLocker locker(&m_mutex);
        return m_uploads.value(user);
    }
    QList<int> downloads(const QString& user)
    {
        QMutexLocker locker(&m_mutex);
        return m_downloads.value(user);
    }
    // No records are queued and no send is in progress. Tests poll this before they check the
    // file, the store or the progress lists.
    bool idle() { return buffered->queues().isEmpty() && !buffered->isSending(); }
    // Where the host puts what it fetched from its exchange store.
    IOCommandsTower* mailbox() { return &m_tower; }

    ProgressPlugin plugin;
    std::unique_ptr<BufferedCommands> buffered;

private:
    QSharedPointer<OmbrixAccount> m_account;
    std::shared_ptr<LoopbackPeerEnd> m_end;
    QString m_webUrl;
    IOCommandsTower m_tower;
    VSignalsDispatcher m_dispatcher;
    QMutex m_mutex;
    QList<MtkConfig> m_inputs;
    QMap<QString, QList<int>> m_uploads;
    QMap<QString, QList<int>> m_downloads;
};

} // namespace

class TestBufferedCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void partsProgressAndReassembly_data();
    void partsProgressAndReassembly();
    void notificationProgressWithoutDeadlock();
    void fallsBackToTheExchangeStore_data();
    void fallsBackToTheExchangeStore();
    void refusedStoreKeepsTheRecordAcrossRestart();
    void queueFileAcrossRestart();
    void damagedFile_data();
    void damagedFile();
    void webUserRecordPostedWhole();
    void repeatedRecordHandedOnOnce();
    void lastAcknowledgementLostHandedOnOnce();
    void transferStartingAgainIsNotGlued();
    void receiverRefusesBadParts_data();
    void receiverRefusesBadParts();
    void stopAndQuickLoginDuringTransfer();
    void deliveryEndingAfterLogoutKeepsTheFile();

private:
    QSharedPointer<OmbrixAccount> account(const QString& user, const QString& password);
    // What the stand-in's exchange store holds for the user, of this test's records.
    QList<MtkConfig> stored(const QString& user, const QStringList& tags);
    std::unique_ptr<Side> side(const QSharedPointer<OmbrixAccount>& account, const std::shared_ptr<LoopbackPeerEnd>& end);
    void pushPart(const QString& commandId, const QString& part, const QString& last, const QByteArray& data,
                  QString* id = nullptr);

    StandinProcess m_standin;
    QString m_address;
    QByteArray m_private;
    QByteArray m_public;
    QSharedPointer<OmbrixAccount> m_alice;
    QSharedPointer<OmbrixAccount> m_bob;
    std::unique_ptr<LoopbackPeerPair> m_pair;
    std::unique_ptr<Side> m_a;
    std::unique_ptr<Side> m_b;
};

void TestBufferedCommands::initTestCase()
{
    keepThreadDebugOutOfTestLog();
    QVERIFY(VCryptography::isAvailable());
    QVERIFY(VCryptography::GenerateKeyPair(&m_private, &m_public));
    // The last byte is 20 plus the hash modulo 200, so it always falls in 20..219. A remainder of
    // 5, for example, gives 127.0.0.25.
    m_address = QStringLiteral("127.0.0.%1").arg(20 + qHash(QStringLiteral("tst_bufferedcommands")) % 200);
    QString error;
    QVERIFY2(m_standin.start(fixture(), QStringList(), &error), qPrintable(error));
    m_standin.pointClientAt();
    m_alice = account(QStringLiteral("alice"), AlicePassword);
    m_bob = account(QStringLiteral("bob"), BobPassword);
    QVERIFY(m_alice && m_bob);
}

void TestBufferedCommands::cleanupTestCase()
{
    m_standin.stop();
}

void TestBufferedCommands::init()
{
    DeliveryTimings::set(DeliveryTimings());
    m_standin.control().clearHooks();
    QDir(PSettings::GetStoragePath(QStringLiteral("/pluginsstorage"))).removeRecursively();
    m_pair.reset(new LoopbackPeerPair(QStringLiteral("alice"), QStringLiteral("bob")));
    QVERIFY(m_pair->open(m_address, m_private, m_public));
    m_a = side(m_alice, m_pair->first);
    m_b = side(m_bob, m_pair->second);
}

void TestBufferedCommands::cleanup()
{
    // The senders go before the link they use.
    m_a.reset();
    m_b.reset();
    m_pair.reset();
}

QSharedPointer<OmbrixAccount> TestBufferedCommands::account(const QString& user, const QString& password)
{
    // Opens the first account listed for the user that opens with the password. If none does, it
    // returns a null pointer, which initTestCase rejects.
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("accounts"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() != user)
            continue;
        QSharedPointer<OmbrixAccount> opened(new OmbrixAccount);
        if (opened->openAccount(entry.toObject().value(QStringLiteral("account")).toString(), password, true))
            return opened;
    }
    return QSharedPointer<OmbrixAccount>();
}

QList<MtkConfig> TestBufferedCommands::stored(const QString& user, const QStringList& tags)
{
    QList<MtkConfig> records;
    // The store keeps records from earlier tests and rows, so only those with one of the given
    // tags are returned.
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("stores"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() != user)
            continue;
        for (const QJsonValue& r : entry.toObject().value(QStringLiteral("records")).toArray()) {
            const MtkConfig record = StandinControl::recordFromJson(r.toObject());
            if (tags.contains(record.gv(QStringLiteral("tag"))))
                records << record;
        }
    }
    return records;
}

std::unique_ptr<Side> TestBufferedCommands::side(const QSharedPointer<OmbrixAccount>& account,
                                                 const std::shared_ptr<LoopbackPeerEnd>& end)
{
    return std::unique_ptr<Side>(new Side(account, end, m_standin.webBase() + ConversationPath));
}

// Alice's end sends a part of its own making to bob.
void TestBufferedCommands::pushPart(const QString& commandId, const QString& part, const QString& last,
                                    const QByteArray& data, QString* id)
{
    // Part records are built by hand so that bob can be given any sequence of parts. "totalsize"
    // holds the index of the last part, for example "2" for three parts. The part's own ID is
    // returned so its acknowledgement can be matched.
    MtkConfig record;
    const QString partId = record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("User::bufferedCommand"));
    record.sv(QStringLiteral("commandid"), commandId);
    record.sv(QStringLiteral("part"), part);
    record.sv(QStringLiteral("totalsize"), last);
    record.SetValue(QStringLiteral("data"), data);
    // The part goes straight out over alice's current link connection, bypassing her
    // BufferedCommands.
    m_pair->first->sendCommand(record, QStringLiteral("bob"), m_pair->first->connectionId());
    if (id)
        *id = partId;
}

void TestBufferedCommands::partsProgressAndReassembly_data()
{
    // Slices are 65536 bytes. For example, 131073 bytes is 65536 + 65536 + 1, which makes three
    // parts with totalsize "2".
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("partSizes");
    QTest::addColumn<QList<int>>("uploads");
    QTest::addColumn<QList<int>>("downloads");

    // A record of one part reports 100 for it, as the last part of any record does.
    QTest::newRow("65536 bytes: one part") << 65536 << QList<int>{65536} << QList<int>{100, 100, 0}
                                           << QList<int>{100, 0};
    QTest::newRow("65537 bytes: two parts") << 65537 << QList<int>{65536, 1} << QList<int>{100, 0, 100, 0}
                                            << QList<int>{0, 100, 0};
    QTest::newRow("131072 bytes: two parts") << 131072 << QList<int>{65536, 65536} << QList<int>{100, 0, 100, 0}
                                             << QList<int>{0, 100, 0};
    QTest::newRow("131073 bytes: three parts") << 131073 << QList<int>{65536, 65536, 1}
                                               << QList<int>{100, 0, 50, 100, 0} << QList<int>{0, 50, 100, 0};
}

void TestBufferedCommands::partsProgressAndReassembly()
{
    QFETCH(int, size);
    QFETCH(QList<int>, partSizes);
    QFETCH(QList<int>, uploads);
    QFETCH(QList<int>, downloads);

    const MtkConfig record = recordOfSize(size, QStringLiteral("whole"));
    QCOMPARE(record.SerializeConfigBinary().size(), size);
    m_a->buffered->add(QStringLiteral("bob"), record);

    // Waiting for the sender to go idle as well means every progress report has been made before
    // the lists are compared.
    QTRY_COMPARE_WITH_TIMEOUT(m_b->inputs().size(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_a->idle(), 20000);
    const MtkConfig rebuilt = m_b->inputs().first();
    QCOMPARE(rebuilt.gv(QStringLiteral("Ombrix::sender")), QStringLiteral("alice"));
    QVERIFY(withoutSender(rebuilt) == record);

    QList<int> sizes;
    for (const MtkConfig& part : m_pair->first->sent()) {
        if (!isPart(part))
            continue;
        // Parts are numbered from 0 in the order they were sent.
        QCOMPARE(part.gv(QStringLiteral("part")), QString::number(sizes.size()));
        QCOMPARE(part.gv(QStringLiteral("totalsize")), QString::number(partSizes.size() - 1));
        QCOMPARE(part.gv(QStringLiteral("commandid")), record.gv(QStringLiteral("ID")));
        // The slice length comes from "datasize" when the part carries it, and otherwise from the
        // byte count of "data".
        sizes << (part.CheckKeyExist(QStringLiteral("datasize")) ? part.gv(QStringLiteral("datasize")).toInt()
                                                                   : part.GetValue(QStringLiteral("data")).size());
    }
    QCOMPARE(sizes, partSizes);
    QCOMPARE(m_a->uploads(QStringLiteral("bob")), uploads);
    QCOMPARE(m_b->downloads(QStringLiteral("alice")), downloads);

    bool ok = false;
    // After delivery the queue file still exists and parses, but holds no entries.
    QVERIFY(readLayout(fileBytes(QStringLiteral("alice")), &ok).isEmpty());
    QVERIFY(ok);
    QVERIFY(stored(QStringLiteral("bob"), {QStringLiteral("whole")}).isEmpty());
}

void TestBufferedCommands::notificationProgressWithoutDeadlock()
{
    MtkConfig first = smallRecord(QStringLiteral("first"));
    first.sv(QStringLiteral("notifymessageid"), QStringLiteral("n1"));
    MtkConfig second = smallRecord(QStringLiteral("second"));
    second.sv(QStringLiteral("notifymessageid"), QStringLiteral("n1"));
    MtkConfig third = smallRecord(QStringLiteral("third"));
    third.sv(QStringLiteral("notifymessageid"), QStringLiteral("n2"));

    // A plug-in that adds a record from its handler of the first delivery's
    // report, on the sending job's own thread.
    std::atomic<bool> addedFromHandler{false};
    // The handler calls add on this same sender from the job thread, while that sender is
    // reporting progress.
    BufferedCommands* sender = m_a->buffered.get();
    m_a->plugin.onProgress = [&](const QMap<QString, QVariant>& table) {
        // The handler fires once: the first time n1 reports 100 after something was sent. The 100
        // reported when first was added does not count, because connections are held and the sent
        // list is still empty then.
        if (table.value(QStringLiteral("n1")).toInt() == 100 && !addedFromHandler && !m_pair->first->sent().isEmpty()) {
            addedFromHandler = true;
            sender->add(QStringLiteral("bob"), third);
        }
    };

    // Held connections keep both records queued. Each record counts 100 toward its notification
    // ID, so two records with n1 show 200.
    m_pair->first->holdConnections();
    m_a->buffered->add(QStringLiteral("bob"), first);
    m_a->buffered->add(QStringLiteral("bob"), second);
    QCOMPARE(m_a->buffered->progress().value(QStringLiteral("n1")), 200);
    m_pair->first->releaseConnections();

    QTRY_COMPARE_WITH_TIMEOUT(tagsOf(m_b->inputs()), QStringList({"first", "second", "third"}), 20000);
    QVERIFY(addedFromHandler);
    QTRY_VERIFY_WITH_TIMEOUT(m_a->idle(), 20000);
    QVERIFY(m_a->buffered->progress().isEmpty());

    // Reports made for other IDs, such as n2, repeat n1's value, so runs of equal values are
    // collapsed into one.
    QList<int> n1;
    for (const QMap<QString, QVariant>& table : m_a->plugin.tables()) {
        const int value = table.value(QStringLiteral("n1"), 0).toInt();
        if (n1.isEmpty() || n1.last() != value)
            n1 << value;
    }
    QCOMPARE(n1, QList<int>({100, 200, 100, 0}));
    // The last report is an empty table, once no notification is left.
    QVERIFY(m_a->plugin.tables().last().isEmpty());
    // The handler refers by reference to locals of this test, third and addedFromHandler, which
    // die when the test returns.
    m_a->plugin.onProgress = nullptr;
}

void TestBufferedCommands::fallsBackToTheExchangeStore_data()
{
    QTest::addColumn<bool>("connection");
    QTest::newRow("no connection to the peer") << false;
    QTest::newRow("part not acknowledged in time") << true;
}

void TestBufferedCommands::fallsBackToTheExchangeStore()
{
    QFETCH(bool, connection);
    DeliveryTimings timings;
    // A 300 ms wait for acknowledgements makes the fallback come quickly.
    timings.ackWait = 300;
    DeliveryTimings::set(timings);
    m_pair->first->refuseConnections = !connection;
    m_pair->second->dropOutgoing = true; // bob's acknowledgements are lost

    // The row tag is part of the record tag, so the record of one row is not mistaken for the
    // record of another in the store, which keeps both.
    const QString tag = QStringLiteral("fallback: ") + QString::fromLatin1(QTest::currentDataTag());
    // 70000 bytes is more than one 65536-byte slice, so the record has two parts.
    const MtkConfig record = recordOfSize(70000, tag);
    m_a->buffered->add(QStringLiteral("bob"), record);
    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("bob"), {tag}).size(), 1, 20000);
    const MtkConfig inStore = stored(QStringLiteral("bob"), {tag}).first();
    QCOMPARE(inStore.gv(QStringLiteral("Ombrix::sender")), QStringLiteral("alice"));
    QVERIFY(withoutSender(inStore) == record);
    QTRY_VERIFY_WITH_TIMEOUT(m_a->idle(), 20000);
    bool ok = false;
    QVERIFY(readLayout(fileBytes(QStringLiteral("alice")), &ok).isEmpty());
    // Without a connection no part goes; without acknowledgements only the first.
    int parts = 0;
    for (const MtkConfig& sent : m_pair->first->sent())
        parts += isPart(sent) ? 1 : 0;
    QCOMPARE(parts, connection ? 1 : 0);
}

void TestBufferedCommands::refusedStoreKeepsTheRecordAcrossRestart()
{
    DeliveryTimings timings;
    // A 100 ms retry brings the second connection attempt quickly.
    timings.fallbackRetry = 100;
    DeliveryTimings::set(timings);
    m_pair->first->refuseConnections = true;
    // The count is far beyond the number of tries this test can make, so the store refuses every
    // one until clearHooks.
    m_standin.control().failStores(1000000);

    const MtkConfig record = smallRecord(QStringLiteral("kept"));
    m_a->buffered->add(QStringLiteral("bob"), record);
    // Two connection attempts: the store refused the record in between.
    QTRY_VERIFY_WITH_TIMEOUT(m_pair->first->createCalls() >= 2, 20000);
    m_a->end();
    bool ok = false;
    const QList<FileEntry> kept = readLayout(fileBytes(QStringLiteral("alice")), &ok);
    QVERIFY(ok);
    QCOMPARE(kept.size(), 1);
    // The file holds the record exactly as it serializes, so nothing was lost or changed between
    // the refused store and the end.
    QCOMPARE(kept.first().records, QList<QByteArray>{record.SerializeConfigBinary()});
    QVERIFY(stored(QStringLiteral("bob"), {QStringLiteral("kept")}).isEmpty());

    // With the store failure lifted, the restarted sender reloads the file. Connections are still
    // refused, so the record goes to bob's store.
    m_standin.control().clearHooks();
    m_a->start();
    m_a->buffered->load();
    QTRY_COMPARE_WITH_TIMEOUT(tagsOf(stored(QStringLiteral("bob"), {QStringLiteral("kept")})), QStringList{"kept"},
                              20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_a->idle(), 20000);
}

void TestBufferedCommands::queueFileAcrossRestart()
{
    // 100000 bytes makes two parts. Only r1 carries a notification ID, so the expected progress is
    // 100 for "n".
    MtkConfig r1 = recordOfSize(100000, QStringLiteral("r1"));
    r1.sv(QStringLiteral("notifymessageid"), QStringLiteral("n"));
    const MtkConfig r2 = smallRecord(QStringLiteral("r2"));
    const MtkConfig r3 = smallRecord(QStringLiteral("r3"));
    const MtkConfig r4 = smallRecord(QStringLiteral("r4"));

    // Holding connections keeps everything queued, so the file shows all three records.
    m_pair->first->holdConnections();
    m_a->buffered->add(QStringLiteral("carol"), r3);
    m_a->buffered->add(QStringLiteral("bob"), r1);
    m_a->buffered->add(QStringLiteral("bob"), r2);
    bool ok = false;
    const QList<FileEntry> layout = readLayout(fileBytes(QStringLiteral("alice")), &ok);
    QVERIFY(ok);
    // The file lists bob before carol, although carol's record was added first.
    QCOMPARE(layout.size(), 2);
    QCOMPARE(layout.at(0).receiver, QStringLiteral("bob"));
    QCOMPARE(layout.at(0).records,
             QList<QByteArray>({r1.SerializeConfigBinary(), r2.SerializeConfigBinary()}));
    QCOMPARE(layout.at(1).receiver, QStringLiteral("carol"));
    QCOMPARE(layout.at(1).records, QList<QByteArray>{r3.SerializeConfigBinary()});

    // The program ends with everything unsent, and starts again.
    m_a->end();
    // The end rewrites the file byte for byte as writeLayout would, so a restart changes nothing.
    QCOMPARE(fileBytes(QStringLiteral("alice")), writeLayout(layout));
    m_a->start();
    // Connections are held again, so the new sender cannot send before the checks below.
    m_pair->first->holdConnections();
    // A record added before the post-login load keeps those in the file.
    m_a->buffered->add(QStringLiteral("bob"), r4);
    const QList<FileEntry> merged = readLayout(fileBytes(QStringLiteral("alice")), &ok);
    QCOMPARE(merged.size(), 2);
    QCOMPARE(merged.at(0).records.size(), 3);
    QCOMPARE(merged.at(0).records.last(), r4.SerializeConfigBinary());
    // Loaded twice, as after a reconnection: counted once.
    m_a->buffered->load();
    m_a->buffered->load();
    // Two loads still count r1 only once, giving 100 and not 200.
    QCOMPARE(m_a->buffered->progress(), (QMap<QString, int>{{QStringLiteral("n"), 100}}));
    // bob's queue holds r1, r2 and r4, with no copies from the second load.
    QCOMPARE(m_a->buffered->queues().value(QStringLiteral("bob")).size(), 3);
    m_pair->first->releaseConnections();

    QTRY_COMPARE_WITH_TIMEOUT(tagsOf(m_b->inputs()), QStringList({"r1", "r2", "r4"}), 20000);
    // No link to carol: her record goes to the exchange store.
    QTRY_COMPARE_WITH_TIMEOUT(tagsOf(stored(QStringLiteral("carol"), {QStringLiteral("r3")})), QStringList{"r3"}, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_a->idle(), 20000);
    QVERIFY(m_a->buffered->progress().isEmpty());
    // An empty queue is still written as a file, holding a count of zero entries.
    QCOMPARE(fileBytes(QStringLiteral("alice")), writeLayout({}));
}

void TestBufferedCommands::damagedFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("damaged");

    const QByteArray r1 = smallRecord(QStringLiteral("r1")).SerializeConfigBinary();
    const QByteArray r2 = smallRecord(QStringLiteral("r2")).SerializeConfigBinary();
    const QByteArray r3 = smallRecord(QStringLiteral("r3")).SerializeConfigBinary();
    const QByteArray good = writeLayout({{QStringLiteral("bob"), {r1, r2}}, {QStringLiteral("carol"), {r3}}});
    // Where things start in the good file.
    const int bobCount = 4;
    // 18 is the 4-byte receiver count, plus bob's 4-byte record count, plus the 4-byte name
    // length, plus "bob" in UTF-16, 6 bytes. Each record then starts with a 4-byte length.
    const int r1At = bobCount + 4 + 4 + 6;
    const int r2At = r1At + 4 + r1.size();
    const int carolCount = r2At + 4 + r2.size();
    const int carolName = carolCount + 4;
    // "carol" takes 10 bytes in UTF-16.
    const int r3At = carolName + 4 + 10;
    // Checks that the offsets above add up to the whole file.
    QCOMPARE(good.size(), r3At + 4 + r3.size());

    // Overwrites bytes at an offset without changing the file's size.
    auto patched = [&good](int at, const QByteArray& bytes) {
        QByteArray file = good;
        file.replace(at, bytes.size(), bytes);
        return file;
    };
    const QByteArray huge("\x7f\xff\xff\xff", 4);
    const QByteArray minusOne("\xff\xff\xff\xfe", 4);

    QTest::newRow("whole") << good << QStringList({"r1", "r2", "r3"}) << false;
    QTest::newRow("empty") << QByteArray() << QStringList() << false;
    // In every damaged row, the records read whole before the damage are kept. Whole and empty
    // files leave no ".damaged" copy.
    QTest::newRow("cut in the last record") << good.left(good.size() - 3) << QStringList({"r1", "r2"}) << true;
    QTest::newRow("cut in the second record") << good.left(r2At + 10) << QStringList({"r1"}) << true;
    QTest::newRow("cut in a count") << good.left(carolCount + 2) << QStringList({"r1", "r2"}) << true;
    QTest::newRow("receiver count beyond the file") << patched(0, huge) << QStringList() << true;
    QTest::newRow("negative record count") << patched(carolCount, minusOne) << QStringList({"r1", "r2"}) << true;
    QTest::newRow("record length beyond the file") << patched(r2At, huge) << QStringList({"r1"}) << true;
    QTest::newRow("record that is not a record")
        << patched(r2At + 4, QByteArray(r2.size(), 'z')) << QStringList({"r1", "r3"}) << true;
    QTest::newRow("odd name length") << patched(carolName, QByteArray("\x00\x00\x00\x09", 4))
                                     << QStringList({"r1", "r2"}) << true;
    // Every record reads whole, yet the trailing bytes still mark the file as damaged.
    QTest::newRow("bytes after the end") << good + QByteArray("tail") << QStringList({"r1", "r2", "r3"}) << true;
    QByteArray noise(5000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 131 + 17) % 256);
    QTest::newRow("noise") << noise << QStringList() << true;
}

void TestBufferedCommands::damagedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, kept);
    QFETCH(bool, damaged);

    // The running sender is ended first, so it cannot overwrite the planted file. The old
    // ".damaged" copy is removed, so its presence afterwards reflects only this load.
    m_a->end();
    const QString path = BufferedCommands::fileName(QStringLiteral("alice"));
    QFile::remove(path + QStringLiteral(".damaged"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    m_a->start();
    // Held connections keep the loaded records in the queues, so queues() shows what was kept.
    m_pair->first->holdConnections();
    m_a->buffered->load();

    QStringList loaded;
    const QMap<QString, QList<MtkConfig>> queues = m_a->buffered->queues();
    for (const QList<MtkConfig>& queue : queues)
        loaded += tagsOf(queue);
    QCOMPARE(loaded, kept);
    QCOMPARE(QFile::exists(path + QStringLiteral(".damaged")), damaged);
    if (damaged) {
        QFile copy(path + QStringLiteral(".damaged"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), file);
    }
    // The next save writes what was kept, whole.
    m_a->buffered->add(QStringLiteral("bob"), smallRecord(QStringLiteral("new")));
    bool ok = false;
    const QList<FileEntry> saved = readLayout(fileBytes(QStringLiteral("alice")), &ok);
    QVERIFY(ok);
    int records = 0;
    for (const FileEntry& entry : saved)
        records += entry.records.size();
    QCOMPARE(records, kept.size() + 1);
    // Written with the default mode, as earlier clients did: the records and
    // their damaged copy are the user's alone now.
    QCOMPARE(fileMode(path), QStringLiteral("600"));
    if (damaged)
        QCOMPARE(fileMode(path + QStringLiteral(".damaged")), QStringLiteral("600"));
}

void TestBufferedCommands::webUserRecordPostedWhole()
{
    MtkConfig record = smallRecord(QStringLiteral("web"));
    // Non-ASCII text, zero and high bytes, and a 100000-byte value all have to survive the web
    // path. That path sends the record as base64 of its text form.
    record.sv(QStringLiteral("text"), QStringLiteral("Gr\u00fc\u00dfe aus \u0141\u00f3d\u017a \u2603 \u65e5\u672c"));
    record.SetValue(QStringLiteral("bytes"), QByteArray("\x00\x01\xfe\xff", 4));
    record.SetValue(QStringLiteral("large"), QByteArray(100000, 'w'));
    // The page fails twice; the post is tried again until it is taken.
    m_standin.control().setWebMode(ConversationPath, QStringLiteral("404"), 2);
    m_a->buffered->add(QStringLiteral("webuser"), record);

    QTRY_VERIFY_WITH_TIMEOUT(m_a->idle(), 30000);
    QList<MtkConfig> posted;
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("posts"))) {
        const QJsonObject post = entry.toObject();
        // A request answered by the 404 mode never reaches conversationCommand, so only the post
        // that was taken appears here.
        if (post.value(QStringLiteral("path")).toString() == ConversationPath && post.value(QStringLiteral("accepted")).toBool())
            posted << StandinControl::recordFromJson(post.value(QStringLiteral("record")).toObject());
    }
    QCOMPARE(posted.size(), 1);
    QVERIFY(posted.first() == record);
    // A user the link has no peer for is never tried over the link.
    QCOMPARE(m_pair->first->createCalls(), 0);
    QVERIFY(m_pair->first->sent().isEmpty());
    QVERIFY(stored(QStringLiteral("webuser"), {QStringLiteral("web")}).isEmpty());
}

void TestBufferedCommands::repeatedRecordHandedOnOnce()
{
    // As from a sender that stopped after the last acknowledgement but before
    // it could forget the record: the same record comes again.
    const MtkConfig record = recordOfSize(140000, QStringLiteral("once"));
    m_a->buffered->add(QStringLiteral("bob"), record);
    QTRY_VERIFY_WITH_TIMEOUT(m_a->idle(), 20000);
    // The same record is added again after its delivery. The small record behind it shows that
    // later records still flow.
    m_a->buffered->add(QStringLiteral("bob"), record);
    m_a->buffered->add(QStringLiteral("bob"), smallRecord(QStringLiteral("after")));
    QTRY_VERIFY_WITH_TIMEOUT(m_a->idle(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(tagsOf(m_b->inputs()), QStringList({"once", "after"}), 20000);
    QVERIFY(stored(QStringLiteral("bob"), {QStringLiteral("once"), QStringLiteral("after")}).isEmpty());
}

void TestBufferedCommands::lastAcknowledgementLostHandedOnOnce()
{
    DeliveryTimings timings;
    timings.ackWait = 300;
    DeliveryTimings::set(timings);
    // Bob rebuilds the record from both parts and hands it on; the
    // acknowledgement of the last part is lost, so alice stores it as well.
    m_pair->second->onArrive = [this](const MtkConfig& arrived) {
        if (arrived.gv(QStringLiteral("part")) == QLatin1String("1"))
            m_pair->second->dropOutgoing = true;
    };
    const QString tag = QStringLiteral("last acknowledgement lost");
    m_a->buffered->add(QStringLiteral("bob"), recordOfSize(70000, tag));
    QTRY_COMPARE_WITH_TIMEOUT(tagsOf(m_b->inputs()), QStringList{tag}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("bob"), {tag}).size(), 1, 20000);

    // Bob's host fetches its store as it does on the server's notice.
    IoServiceThread io;
    boost::asio::io_context::strand strand(io.io());
    {
        TcpConnection link(io.io(), strand);
        QVERIFY(link.connectToHost(m_standin.address(), QStringLiteral("2004"), m_standin.serverKey()));
        const QByteArray challenge = VServerCommands::GetAuthenticationString(&link);
        QVERIFY(VServerCommands::VerifyUser(QStringLiteral("bob"),
                                            VCryptography::SignMessageRSASHA(m_bob->getPrivateKey(), challenge), &link));
        // Earlier tests left records of their own there.
        QList<MtkConfig> fetched;
        // Batches are fetched until one comes back empty.
        for (QList<MtkConfig> batch = VServerCommands::getExchangeCommands(&link); !batch.isEmpty();
             batch = VServerCommands::getExchangeCommands(&link)) {
            for (const MtkConfig& record : qAsConst(batch)) {
                if (record.gv(QStringLiteral("tag")) == tag)
                    fetched << record;
            }
        }
        QCOMPARE(fetched.size(), 1);
        // The stored copy has the same ID and sender as the one already handed on, so inputs still
        // hold it once.
        m_b->mailbox()->putInputCommand(fetched.first());
    }
    io.stop();
    QCOMPARE(tagsOf(m_b->inputs()), QStringList{tag});

    // Another sender's record with the same "ID" is its own.
    MtkConfig other = m_b->inputs().first();
    // With only the sender changed, the record counts as new and is handed on.
    other.sv(QStringLiteral("Ombrix::sender"), QStringLiteral("carol"));
    m_b->mailbox()->putInputCommand(other);
    QCOMPARE(tagsOf(m_b->inputs()), QStringList({tag, tag}));
}

void TestBufferedCommands::transferStartingAgainIsNotGlued()
{
    // This size makes three parts, the last holding 65526 bytes.
    const MtkConfig record = recordOfSize(3 * 65536 - 10, QStringLiteral("again"));
    const QByteArray bytes = record.SerializeConfigBinary();
    const QString commandId = record.gv(QStringLiteral("ID"));
    QStringList ids;
    QString id;
    // Two parts go out, then a full run from part 0 again. A new part 0 restarts the rebuild, so
    // the earlier slices must not be joined to it.
    pushPart(commandId, QStringLiteral("0"), QStringLiteral("2"), bytes.mid(0, 65536), &id);
    ids << id;
    pushPart(commandId, QStringLiteral("1"), QStringLiteral("2"), bytes.mid(65536, 65536), &id);
    ids << id;
    for (int part = 0; part < 3; ++part) {
        pushPart(commandId, QString::number(part), QStringLiteral("2"), bytes.mid(part * 65536, 65536), &id);
        ids << id;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_b->inputs().size(), 1, 20000);
    QVERIFY(withoutSender(m_b->inputs().first()) == record);
    QStringList acknowledged;
    // Each of the five parts is acknowledged "ok", in the order their IDs were sent.
    QTRY_COMPARE_WITH_TIMEOUT(m_pair->first->received().size(), 5, 20000);
    for (const MtkConfig& ack : m_pair->first->received()) {
        QCOMPARE(ack.gv(QStringLiteral("response")), QStringLiteral("ok"));
        acknowledged << ack.gv(QStringLiteral("ID"));
    }
    QCOMPARE(acknowledged, ids);
}

void TestBufferedCommands::receiverRefusesBadParts_data()
{
    // "part/totalsize/bytes"; bytes "full" (junk), "head" (a record's first
    // slice), "record", "host" or a count of junk bytes.
    QTest::addColumn<QStringList>("parts");
    // How many of the row's parts, before the sentinel, are acknowledged.
    QTest::addColumn<int>("acknowledged");

    QTest::newRow("a part missing") << QStringList({"0/2/head", "2/2/10"}) << 1;
    QTest::newRow("first part that is not a record") << QStringList({"0/1/full", "1/1/10"}) << 0;
    QTest::newRow("part beyond the last") << QStringList({"3/2/10"}) << 0;
    QTest::newRow("part larger than a slice") << QStringList({"0/1/65537"}) << 0;
    QTest::newRow("short part before the last") << QStringList({"0/2/100"}) << 0;
    QTest::newRow("no data") << QStringList({"0/0/0"}) << 0;
    QTest::newRow("numbers that are not numbers") << QStringList({"x/y/20"}) << 0;
    QTest::newRow("negative part") << QStringList({"-1/2/10"}) << 0;
    QTest::newRow("more parts than a record can have") << QStringList({"0/100000000/full"}) << 0;
    QTest::newRow("last part that ends no record") << QStringList({"0/1/head", "1/1/50"}) << 1;
    QTest::newRow("whole record of one part") << QStringList({"0/0/record"}) << 1;
    // Taken, so it does not come again through the store, but not handed on.
    QTest::newRow("host command from a peer") << QStringList({"0/0/host"}) << 1;
}

void TestBufferedCommands::receiverRefusesBadParts()
{
    QFETCH(QStringList, parts);
    QFETCH(int, acknowledged);

    // All the parts of a row share this command ID.
    const QString commandId = QStringLiteral("{bad}");
    const QByteArray record = smallRecord(QStringLiteral("one part")).SerializeConfigBinary();
    MtkConfig hostCommand = smallRecord(QStringLiteral("host"));
    hostCommand.sv(QStringLiteral("command"), QStringLiteral("Local::Logout"));
    for (const QString& part : parts) {
        const QStringList fields = part.split(QLatin1Char('/'));
        const QString bytes = fields.at(2);
        QByteArray data;
        if (bytes == QLatin1String("full"))
            data = QByteArray(65536, 'f');
        else if (bytes == QLatin1String("head"))
            data = recordOfSize(3 * 65536, QStringLiteral("head")).SerializeConfigBinary().left(65536);
        else if (bytes == QLatin1String("record"))
            data = record;
        else if (bytes == QLatin1String("host"))
            data = hostCommand.SerializeConfigBinary();
        else
            data = QByteArray(bytes.toInt(), 'j');
        pushPart(commandId, fields.at(0), fields.at(1), data);
    }
    // A good record behind them: once it is in, the parts before it were handled.
    const MtkConfig sentinel = smallRecord(QStringLiteral("sentinel"));
    // A whole record of one part, "0/0", gets one acknowledgement of its own.
    pushPart(sentinel.gv(QStringLiteral("ID")), QStringLiteral("0"), QStringLiteral("0"),
             sentinel.SerializeConfigBinary());
    QTRY_VERIFY_WITH_TIMEOUT(!m_b->inputs().isEmpty()
                                 && m_b->inputs().last().gv(QStringLiteral("tag")) == QLatin1String("sentinel"),
                             20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_pair->first->received().size(), acknowledged + 1, 20000);
    const QStringList handedOn = tagsOf(m_b->inputs());
    // "one part" can only come from the "record" row. Every other row must hand on nothing but the
    // sentinel.
    QCOMPARE(handedOn.size(), handedOn.contains(QStringLiteral("one part")) ? 2 : 1);
}

void TestBufferedCommands::stopAndQuickLoginDuringTransfer()
{
    const MtkConfig big = recordOfSize(3 * 65536, QStringLiteral("big"));
    const MtkConfig small = smallRecord(QStringLiteral("small"));
    // Bob takes the first part but his acknowledgement does not come back.
    m_pair->second->dropOutgoing = true;
    m_a->buffered->add(QStringLiteral("bob"), big);
    m_a->buffered->add(QStringLiteral("bob"), small);
    // One part has gone out from alice, and one acknowledgement has gone out from bob and been
    // dropped.
    QTRY_COMPARE_WITH_TIMEOUT(m_pair->first->sent().size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_pair->second->sent().size(), 1, 20000);

    // Log-out while the job waits, then at once a log-in of the same user.
    m_a->buffered->stop();
    bool ok = false;
    QList<FileEntry> layout = readLayout(fileBytes(QStringLiteral("alice")), &ok);
    QVERIFY(ok);
    QCOMPARE(layout.size(), 1);
    QCOMPARE(layout.first().records.size(), 2);
    m_pair->second->dropOutgoing = false;
    // The load follows at once, as a quick log-in of the same user would.
    m_a->buffered->load();

    QTRY_COMPARE_WITH_TIMEOUT(tagsOf(m_b->inputs()), QStringList({"big", "small"}), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_a->idle(), 20000);
    QVERIFY(withoutSender(m_b->inputs().first()) == big);
    // One sender: after the first part, one whole run of parts, then the small record.
    QStringList order;
    for (const MtkConfig& part : m_pair->first->sent()) {
        if (isPart(part))
            order << part.gv(QStringLiteral("part")) + QLatin1Char('/') + part.gv(QStringLiteral("totalsize"));
    }
    // "0/2" went out before the stop, then one full run went out after the load, then the small
    // record. No second sender repeats the parts.
    QCOMPARE(order, QStringList({"0/2", "0/2", "1/2", "2/2", "0/0"}));
    QVERIFY(stored(QStringLiteral("bob"), {QStringLiteral("big"), QStringLiteral("small")}).isEmpty());
    QCOMPARE(fileBytes(QStringLiteral("alice")), writeLayout({}));

    // A log-in whose file holds nothing: a record added then goes at once.
    m_a->buffered->stop();
    m_a->buffered->load();
    m_a->buffered->add(QStringLiteral("bob"), smallRecord(QStringLiteral("later")));
    QTRY_COMPARE_WITH_TIMEOUT(tagsOf(m_b->inputs()), QStringList({"big", "small", "later"}), 20000);
}

void TestBufferedCommands::deliveryEndingAfterLogoutKeepsTheFile()
{
    // The web page takes the post at once but answers late; log-out comes in between.
    m_standin.control().setWebMode(ConversationPath, QStringLiteral("slow:1500"), 1);
    m_pair->first->holdConnections();
    m_a->buffered->add(QStringLiteral("bob"), smallRecord(QStringLiteral("waits")));
    const MtkConfig posted = smallRecord(QStringLiteral("posted late"));
    m_a->buffered->add(QStringLiteral("webuser"), posted);
    // The post appears in the store before its answer is sent, so finding it means the answer is
    // still pending.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("posts"))) {
                const MtkConfig record =
                    StandinControl::recordFromJson(entry.toObject().value(QStringLiteral("record")).toObject());
                if (record.gv(QStringLiteral("ID")) == posted.gv(QStringLiteral("ID")))
                    return true;
            }
            return false;
        }(),
        20000);
    // The stop falls while the answer is pending.
    m_a->buffered->stop();
    // The post ends well: its record leaves the file, the other one stays.
    QTRY_COMPARE_WITH_TIMEOUT(receiversInFile(QStringLiteral("alice")), QStringList{"bob"}, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_a->buffered->queues().isEmpty(), 20000);
    // Releasing the held connection lets the attempt for bob end, after which the sender reports
    // no send in progress.
    m_pair->first->releaseConnections();
    QTRY_VERIFY_WITH_TIMEOUT(!m_a->buffered->isSending(), 20000);
    bool ok = false;
    const QList<FileEntry> left = readLayout(fileBytes(QStringLiteral("alice")), &ok);
    QVERIFY(ok);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().records.size(), 1);
    MtkConfig waiting;
    // The remaining record must be the one for bob, still whole.
    QVERIFY(waiting.DeserializeConfigBinary(left.first().records.first()));
    QCOMPARE(waiting.gv(QStringLiteral("tag")), QStringLiteral("waits"));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestBufferedCommands, QCoreApplication)

#include "tst_bufferedcommands.moc"
