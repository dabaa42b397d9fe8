// The exchange queue and the privacy cache with their production senders,
// against the stand-in over real loopback links.

#include "databaseoperations.h"
#include "exchangemessagequeue.h"
#include "isolatedtestmain.h"
#include "ombrixaccount.h"
#include "standincontrol.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtCrypto>
#include <QtTest>

namespace {

const QString AlicePassword = QStringLiteral("alice-pw");

// Builds the user list passed to the server process: alice with her privacy setting
// everyonecanseemyfollowers set to true, and dave, who receives the queued records.
QJsonObject fixture()
{
    QJsonObject alice = StandinProcess::user(QStringLiteral("alice"), AlicePassword, 1611);
    alice.insert(QStringLiteral("privacy"), QJsonObject{{QStringLiteral("everyonecanseemyfollowers"), true}});
    const QJsonObject dave = StandinProcess::user(QStringLiteral("dave"), QStringLiteral("dave-pw"), 1612);
    return QJsonObject{{QStringLiteral("users"), QJsonArray{alice, dave}}};
}

// Each record gets a fresh ID from SetID and differs from the others only by its tag, which
// storedTags reads back later to show the order in which the server stored them.
MtkConfig record(const QString& tag)
{
    MtkConfig r;
    r.SetID();
    r.sv(QStringLiteral("command"), QStringLiteral("Local::vcardupdate"));
    r.sv(QStringLiteral("username"), QStringLiteral("alice"));
    r.sv(QStringLiteral("tag"), tag);
    return r;
}

} // namespace

class TestServerSenders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedExchangeRecordIsStoredAfterTheOthers();
    void privacyCacheFilledFromTheServer();

private:
    QSharedPointer<OmbrixAccount> account(const QString& user, const QString& password);
    QStringList storedTags(const QString& user);

    StandinProcess m_standin;
    QTemporaryDir m_dir;
};

void TestServerSenders::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    // On failure start fills error, and the check prints it as its message.
    QVERIFY2(m_standin.start(fixture(), QStringList(), &error), qPrintable(error));
    m_standin.pointClientAt();
}

void TestServerSenders::cleanupTestCase()
{
    DatabaseOperations::closeDatabase();
    m_standin.stop();
}

// Looks up the account text the server keeps for user, comparing names case-insensitively, and
// opens it with password; returns a null pointer when no entry matches or every open fails, which
// the caller tests with QVERIFY.
QSharedPointer<OmbrixAccount> TestServerSenders::account(const QString& user, const QString& password)
{
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("accounts"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString().compare(user, Qt::CaseInsensitive) != 0)
            continue;
        QSharedPointer<OmbrixAccount> opened(new OmbrixAccount);
        if (opened->openAccount(entry.toObject().value(QStringLiteral("account")).toString(), password, true))
            return opened;
    }
    return QSharedPointer<OmbrixAccount>();
}

// Lists the tags of the records stored for user in the order the server reports them; a record
// that still carries the exchangecommandreceiver key gets " with receiver key" appended, so the
// comparison with plain tags fails.
QStringList TestServerSenders::storedTags(const QString& user)
{
    QStringList tags;
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("stores"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() != user)
            continue;
        for (const QJsonValue& r : entry.toObject().value(QStringLiteral("records")).toArray()) {
            const MtkConfig stored = StandinControl::recordFromJson(r.toObject());
            // The receiver key travels only inside the queue.
            const bool keyLeft = stored.CheckKeyExist(QStringLiteral("exchangecommandreceiver"));
            tags << stored.gv(QStringLiteral("tag")) + (keyLeft ? QStringLiteral(" with receiver key") : QString());
        }
    }
    return tags;
}

void TestServerSenders::refusedExchangeRecordIsStoredAfterTheOthers()
{
    const QSharedPointer<OmbrixAccount> alice = account(QStringLiteral("alice"), AlicePassword);
    QVERIFY(alice);
    ExchangeMessageQueue queue;
    queue.enqueue(record(QStringLiteral("A")), QStringLiteral("dave"));
    queue.enqueue(record(QStringLiteral("B")), QStringLiteral("dave"));
    queue.enqueue(record(QStringLiteral("C")), QStringLiteral("dave"));
    // The server refuses the first store, which is A's; the queue must try A again after B and C,
    // so the expected order is B, C, A.
    m_standin.control().failStores(1);
    queue.setAccount(alice);
    queue.start();
    queue.enableChecking();
    // Waits up to 30 seconds for the queue to empty, which includes the second try of the refused
    // record.
    QTRY_COMPARE_WITH_TIMEOUT(queue.count(), 0, 30000);
    queue.stopChecking();
    QCOMPARE(storedTags(QStringLiteral("dave")), QStringList({"B", "C", "A"}));
}

void TestServerSenders::privacyCacheFilledFromTheServer()
{
    // The database file lives in the temporary folder and stays open until cleanupTestCase closes
    // it.
    QVERIFY(DatabaseOperations::openDatabase(m_dir.filePath(QStringLiteral("alice.db"))));
    DatabaseOperations ops;
    ops.createTables();
    // "nobody" is not among the fixture users, so only alice is expected among the recent privacy
    // users.
    ops.syncPrivacySettings(QStringList({"alice", "nobody"}));
    QCOMPARE(ops.getRecentPrivacyUsers(), QStringList({"alice"}));
    const VDataStructurePtr tree = VDataStructure::DeserializeStructureBinary(ops.getPrivacySettings(QStringLiteral("alice")));
    QVERIFY(tree);
    // The true value set in the fixture is expected as the byte text "1" in the decoded tree.
    QCOMPARE(tree->GetValue(QStringLiteral("everyonecanseemyfollowers")), QByteArray("1"));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestServerSenders, QCoreApplication)

#include "tst_serversenders.moc"
