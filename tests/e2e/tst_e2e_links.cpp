// Two program processes and the stand-in: plug-in records over every kind of
// peer link, and the server's commands acting in the program.
#include "clientprocess.h"
#include "e2esupport.h"
#include "mtkconfig.h"
#include "standincontrol.h"

#include <QJsonArray>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// Shared by every user in the fixture and by every client start.
const QString Password = QStringLiteral("pw");

// Binds a UDP port on address and returns its number, or 0 if the bind fails. The socket closes on
// return, so nothing answers on that port afterwards.
quint16 silentUdpPort(const QString& address)
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(address), 0))
        return 0;
    return probe.localPort();
}

} // namespace

class TestE2eLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void peerLinks_data();
    void peerLinks();
    void hostCommandsAfterLogin();

private:
    bool startClient(ClientProcess& client, const QString& user);

    StandinProcess m_standin;
    // Dave's and Frank's peer ports: nothing listens there.
    E2e::BlockedTcpPort m_daveBlocked;
    E2e::BlockedTcpPort m_frankBlocked;
};

bool TestE2eLinks::startClient(ClientProcess& client, const QString& user)
{
    return client.pointAt(m_standin) && client.start(user, Password) && client.waitForReport(QStringLiteral("login ok"));
}

void TestE2eLinks::initTestCase()
{
    // Both ports must be held, or the rows meant to lose TCP would test nothing.
    QVERIFY(m_daveBlocked.port() != 0);
    QVERIFY(m_frankBlocked.port() != 0);
    auto pair = [](const QString& name, const QString& contact, int port) {
        QJsonObject user = StandinProcess::user(name, Password, port);
        user.insert(QStringLiteral("contacts"), QJsonArray{contact});
        return user;
    };
    // One pair for each row of peerLinks_data. dave and frank get the blocked ports, so their
    // listeners cannot start and a TCP connect to them is refused at once.
    const QJsonObject fixture{
        {QStringLiteral("users"),
         QJsonArray{pair(QStringLiteral("alice"), QStringLiteral("bob"), ClientProcess::freeTcpPort()),
                    pair(QStringLiteral("bob"), QStringLiteral("alice"), ClientProcess::freeTcpPort()),
                    pair(QStringLiteral("carol"), QStringLiteral("dave"), ClientProcess::freeTcpPort()),
                    pair(QStringLiteral("dave"), QStringLiteral("carol"), m_daveBlocked.port()),
                    pair(QStringLiteral("erin"), QStringLiteral("frank"), ClientProcess::freeTcpPort()),
                    pair(QStringLiteral("frank"), QStringLiteral("erin"), m_frankBlocked.port())}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
}

void TestE2eLinks::peerLinks_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<bool>("udpWorks");
    QTest::addColumn<QString>("route");

    // Each row names the route text the sender's stderr must hold. carol to dave loses only TCP.
    // erin to frank also loses UDP, which leaves the tunnel.
    QTest::newRow("direct tcp") << "alice" << "bob" << true << "connected tcp direct";
    QTest::newRow("tcp port closed: udp") << "carol" << "dave" << true << "connected udp direct";
    QTest::newRow("udp failing as well: tunnel") << "erin" << "frank" << false << "connected tcp tunnel";
}

void TestE2eLinks::peerLinks()
{
    QFETCH(QString, sender);
    QFETCH(QString, receiver);
    QFETCH(bool, udpWorks);
    QFETCH(QString, route);

    ClientProcess to;
    // The receiver starts first, so it is logged in before the sender tries to reach it.
    QVERIFY(startClient(to, receiver));
    ClientProcess from;
    if (!udpWorks) {
        // Only the sender's UDP meeting goes to a silent port, set through its environment before
        // it starts.
        from.setEnvironment(QStringLiteral("DOVRECAN_TEST_HOOK_UDP_MEETING_PORT"),
                            QString::number(silentUdpPort(m_standin.address())));
    }
    QVERIFY(startClient(from, sender));

    const QString text = QStringLiteral("hello ") + receiver;
    QVERIFY(from.control({{QStringLiteral("send"), E2e::pluginRecord(QStringLiteral("testplugin:::hello"), text)},
                          {QStringLiteral("to"), receiver},
                          {QStringLiteral("kind"), false}}));
    // Waits up to 60 s. On failure it shows the last 3000 characters of the sender's stderr.
    QVERIFY2(ClientProcess::waitUntil([&] { return !E2e::taken(to, text).isEmpty(); }, 60000),
             qPrintable(from.errorOutput().right(3000)));

    const QJsonObject fields = E2e::taken(to, text);
    QCOMPARE(fields.value(QStringLiteral("command")).toString(), QStringLiteral("testplugin:::hello"));
    QCOMPARE(fields.value(QStringLiteral("Ombrix::sender")).toString(), sender);
    // Plug-ins tell a direct link ("0") from the main server's.
    QCOMPARE(fields.value(QStringLiteral("Ombrix::connection")).toString(), QStringLiteral("0"));
    QVERIFY(!fields.value(QStringLiteral("Ombrix::connectionID")).toString().isEmpty());
    // The route line proves which kind of link carried the record, not just that it arrived.
    QVERIFY2(from.errorOutput().contains(route), qPrintable(from.errorOutput().right(3000)));
}

void TestE2eLinks::hostCommandsAfterLogin()
{
    // Waiting in the exchange store before bob starts.
    MtkConfig waiting;
    waiting.sv(QStringLiteral("command"), QStringLiteral("testplugin:::stored"));
    waiting.sv(QStringLiteral("text"), QStringLiteral("waited for bob"));
    waiting.SetID();
    // Stored for bob while he is off-line, so it can reach him only when he logs in.
    QVERIFY(m_standin.control().storeExchange(QStringLiteral("bob"), waiting));

    ClientProcess bob;
    QVERIFY(startClient(bob, QStringLiteral("bob")));
    QVERIFY(ClientProcess::waitUntil([&] { return !E2e::taken(bob, QStringLiteral("waited for bob")).isEmpty(); }));
    QCOMPARE(E2e::taken(bob, QStringLiteral("waited for bob")).value(QStringLiteral("command")).toString(),
             QStringLiteral("testplugin:::stored"));

    // A host command pushed by the server runs its handler in the program:
    // the contact's status changes and plug-ins hear of it.
    MtkConfig status;
    status.sv(QStringLiteral("command"), QStringLiteral("Local::userStatusChanged"));
    status.sv(QStringLiteral("username"), QStringLiteral("alice"));
    status.sv(QStringLiteral("status"), QStringLiteral("3"));
    status.SetID();
    QVERIFY(m_standin.control().push(QStringLiteral("bob"), status));
    // Looks among the test plug-in's logged signals for a signalContactEdited that names alice.
    QVERIFY(ClientProcess::waitUntil([&] {
        for (const QJsonObject& entry : bob.log(QStringLiteral("signalReceived"))) {
            if (entry.value(QStringLiteral("event")).toString() == QLatin1String("signalContactEdited")
                && entry.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("username")).toString()
                    == QLatin1String("alice"))
                return true;
        }
        return false;
    }));
    // The server's own commands are never handed to plug-ins as records.
    QVERIFY(E2e::taken(bob, QString()).isEmpty());
    // After the quit, exactly one "logged out" report is expected.
    QVERIFY(bob.quit());
    QCOMPARE(bob.reportCount(QStringLiteral("logged out")), 1);
}

QTEST_GUILESS_MAIN(TestE2eLinks)
#include "tst_e2e_links.moc"
