// Buffered records between program processes: large ones whole, through the
// exchange store for a receiver that is off-line, across a sender killed
// mid-transfer, and records for the server across a restart.
#include "clientprocess.h"
#include "e2esupport.h"
#include "mtkconfig.h"
#include "standincontrol.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

namespace {

// Shared by every user in the fixture and by every client start.
const QString Password = QStringLiteral("pw");
// 5 MiB, that is 5242880 bytes.
const int BigSize = 5 * 1024 * 1024;

// A big record whose "payload" field the test plug-in fills with BigSize bytes. filledValue gives
// the size and SHA-1 the receiver must log for it.
QJsonObject bigRecord(const QString& text)
{
    QJsonObject record = E2e::pluginRecord(QStringLiteral("testplugin:::big"), text);
    record.insert(QStringLiteral("fill"), QJsonObject{{QStringLiteral("key"), QStringLiteral("payload")},
                                                      {QStringLiteral("size"), BigSize}});
    return record;
}

// The sender's own line for each part it sent.
int partsSent(const ClientProcess& sender)
{
    // Counts lines in the sender's stderr, one for each part sent. The text is matched exactly as
    // the program prints it.
    return sender.errorOutput().count(QLatin1String("command sended User::bufferedCommand"));
}

bool stored(const StandinControl& control, const QString& text)
{
    for (const QJsonValue& store : control.show(QStringLiteral("stores"))) {
        for (const QJsonValue& record : store.toObject().value(QStringLiteral("records")).toArray()) {
            if (StandinControl::recordFromJson(record.toObject()).gv(QStringLiteral("text")) == text)
                return true;
        }
    }
    return false;
}

} // namespace

class TestE2eDelivery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bigRecordArrivesWhole_data();
    void bigRecordArrivesWhole();
    void senderKilledMidTransfer();
    void serverRecordSurvivesRestart();

private:
    bool startClient(ClientProcess& client, const QString& user);

    StandinProcess m_standin;
};

bool TestE2eDelivery::startClient(ClientProcess& client, const QString& user)
{
    return client.pointAt(m_standin) && client.start(user, Password) && client.waitForReport(QStringLiteral("login ok"));
}

void TestE2eDelivery::initTestCase()
{
    // alice and bob are each other's only contact, and each gets its own free TCP port for a peer
    // listener.
    auto pair = [](const QString& name, const QString& contact) {
        QJsonObject user = StandinProcess::user(name, Password, ClientProcess::freeTcpPort());
        user.insert(QStringLiteral("contacts"), QJsonArray{contact});
        return user;
    };
    const QJsonObject fixture{{QStringLiteral("users"),
                               QJsonArray{pair(QStringLiteral("alice"), QStringLiteral("bob")),
                                          pair(QStringLiteral("bob"), QStringLiteral("alice"))}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
}

void TestE2eDelivery::bigRecordArrivesWhole_data()
{
    QTest::addColumn<bool>("receiverOnline");
    QTest::newRow("receiver on-line") << true;
    QTest::newRow("receiver off-line: through the exchange store") << false;
}

void TestE2eDelivery::bigRecordArrivesWhole()
{
    QFETCH(bool, receiverOnline);
    // Each row uses its own text, so a record logged in one row cannot satisfy the other.
    const QString text = receiverOnline ? QStringLiteral("big online") : QStringLiteral("big offline");

    ClientProcess bob;
    // In the off-line row bob starts only after the record sits in the store, so it can reach him
    // only through the store.
    if (receiverOnline)
        QVERIFY(startClient(bob, QStringLiteral("bob")));
    ClientProcess alice;
    QVERIFY(startClient(alice, QStringLiteral("alice")));
    QVERIFY(alice.control({{QStringLiteral("buffered"), bigRecord(text)}, {QStringLiteral("to"), QStringLiteral("bob")}}));

    if (!receiverOnline) {
        // The sender gives up on a peer link and leaves the record with the server.
        QVERIFY2(ClientProcess::waitUntil([&] { return stored(m_standin.control(), text); }, 60000),
                 qPrintable(alice.errorOutput().right(3000)));
        QVERIFY(startClient(bob, QStringLiteral("bob")));
    }
    // Waits up to 60 s. On failure it shows the last 3000 characters of alice's stderr.
    QVERIFY2(ClientProcess::waitUntil([&] { return !E2e::taken(bob, text).isEmpty(); }, 60000),
             qPrintable(alice.errorOutput().right(3000)));
    const QJsonObject fields = E2e::taken(bob, text);
    QCOMPARE(fields.value(QStringLiteral("payload")).toObject(), E2e::filledValue(BigSize));
    QCOMPARE(fields.value(QStringLiteral("Ombrix::sender")).toString(), QStringLiteral("alice"));
    QCOMPARE(E2e::takenCount(bob, text), 1);
}

void TestE2eDelivery::senderKilledMidTransfer()
{
    const QString text = QStringLiteral("big killed");
    ClientProcess bob;
    QVERIFY(startClient(bob, QStringLiteral("bob")));
    ClientProcess alice;
    QVERIFY(startClient(alice, QStringLiteral("alice")));
    QVERIFY(alice.control({{QStringLiteral("buffered"), bigRecord(text)}, {QStringLiteral("to"), QStringLiteral("bob")}}));

    // Once parts are flowing the receiver is held, so the transfer stops
    // half-way; once the add has returned (parts may leave before), the
    // sender dies without a chance to tidy up.
    QDeadlineTimer deadline(60000);
    // Polls every 2 ms, for up to 60 s, until the first part has left.
    while (partsSent(alice) == 0 && !deadline.hasExpired())
        QThread::msleep(2);
    // Freezing bob stops him from taking more parts, so the transfer cannot finish before alice is
    // killed.
    bob.freeze(true);
    QVERIFY(partsSent(alice) > 0);
    QVERIFY(ClientProcess::waitUntil([&] { return !alice.log(QStringLiteral("bufferedAdded")).isEmpty(); }));
    alice.kill();
    bob.freeze(false);
    qInfo() << "parts sent before the kill:" << partsSent(alice);
    // BigSize / 65536 is 5242880 / 65536 = 80. Fewer part lines than that show the transfer was
    // cut short by the kill.
    QVERIFY2(partsSent(alice) < BigSize / 65536, "the transfer ended before the sender was killed");
    QVERIFY(E2e::taken(bob, text).isEmpty());

    // The restarted alice must finish the transfer on her own. The record must arrive whole and
    // only once, with no duplicate from the killed process.
    QVERIFY(startClient(alice, QStringLiteral("alice")));
    QVERIFY2(ClientProcess::waitUntil([&] { return !E2e::taken(bob, text).isEmpty(); }, 60000),
             qPrintable(alice.errorOutput().right(3000)));
    QCOMPARE(E2e::taken(bob, text).value(QStringLiteral("payload")).toObject(), E2e::filledValue(BigSize));
    QCOMPARE(E2e::takenCount(bob, text), 1);
}

void TestE2eDelivery::serverRecordSurvivesRestart()
{
    const QString text = QStringLiteral("for the server");
    // The server turns the record away until the sender has been killed.
    m_standin.control().refuse(QStringLiteral("Server::sendExchangeCommand"), 100000);

    ClientProcess alice;
    QVERIFY(startClient(alice, QStringLiteral("alice")));
    const QJsonObject request{
        {QStringLiteral("fields"),
         QJsonObject{{QStringLiteral("command"), QStringLiteral("Server::sendExchangeCommand")},
                     {QStringLiteral("receiver"), QStringLiteral("bob")}}},
        {QStringLiteral("records"),
         QJsonObject{{QStringLiteral("record"), E2e::pluginRecord(QStringLiteral("testplugin:::server"), text)}}}};
    QVERIFY(alice.control({{QStringLiteral("server"), request}, {QStringLiteral("to"), QStringLiteral("alice")}}));
    const QString queue = alice.dataFolder() + QStringLiteral("/pluginsstorage/alice/bufferedservercommands.bff");
    // A non-empty queue file shows the record reached disk before the kill.
    QVERIFY(ClientProcess::waitUntil([&] { return QFileInfo(queue).size() > 0; }));
    alice.kill();
    // The hooks are cleared only after the kill, so only the restarted process can have the
    // command accepted.
    m_standin.control().clearHooks();

    QVERIFY(startClient(alice, QStringLiteral("alice")));
    QVERIFY2(ClientProcess::waitUntil([&] { return stored(m_standin.control(), text); }),
             qPrintable(alice.errorOutput().right(3000)));
    // Taken off the queue: the file holds only its count, 0.
    QVERIFY(ClientProcess::waitUntil([&] { return QFileInfo(queue).size() == 4; }));
}

QTEST_GUILESS_MAIN(TestE2eDelivery)
#include "tst_e2e_delivery.moc"
