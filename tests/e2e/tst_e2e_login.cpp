// Login as only separate program processes show it: users taking turns on
// one machine's data folders, and a start while the server is down.
#include "clientprocess.h"
#include "standincontrol.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

namespace {

// Shared by both users in the fixture and by every client start.
const QString Password = QStringLiteral("pw");

// Counts the client's log entries for call. A pid of -1 counts them all; otherwise only entries
// from that process count, which leaves out lines from an earlier process of the same client.
int countFor(const ClientProcess& client, const QString& call, qint64 pid = -1)
{
    int count = 0;
    for (const QJsonObject& entry : client.log(call)) {
        if (pid < 0 || entry.value(QStringLiteral("pid")).toVariant().toLongLong() == pid)
            ++count;
    }
    return count;
}

} // namespace

class TestE2eLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoUsersInTurnKeepTheirOwnData();
    void startWithServerDownThenUp_data();
    void startWithServerDownThenUp();
    void webPagesFollowTheStandinsAddress();

private:
    bool online(const QString& user) const;

    QTemporaryDir m_keys;
    StandinProcess m_standin;
};

bool TestE2eLogin::online(const QString& user) const
{
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("users"))) {
        const QJsonObject item = entry.toObject();
        if (item.value(QStringLiteral("name")).toString() == user)
            return item.value(QStringLiteral("online")).toBool();
    }
    return false;
}

void TestE2eLogin::initTestCase()
{
    // Contacts are objects with a name and a city, not plain names.
    auto user = [](const QString& name, const QString& contact, const QString& city) {
        QJsonObject entry = StandinProcess::user(name, Password, ClientProcess::freeTcpPort());
        entry.insert(QStringLiteral("contacts"),
                     QJsonArray{QJsonObject{{QStringLiteral("name"), contact}, {QStringLiteral("city"), city}}});
        return entry;
    };
    const QJsonObject fixture{{QStringLiteral("users"),
                               QJsonArray{user(QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("Oslo")),
                                          user(QStringLiteral("bob"), QStringLiteral("alice"), QStringLiteral("Lyon"))}}};
    QString error;
    // The keys survive a restart, so the pinned server key still holds.
    QVERIFY2(m_standin.start(fixture,
                             {QStringLiteral("--key-bits"), QStringLiteral("1024"), QStringLiteral("--keys"),
                              m_keys.filePath(QStringLiteral("keys.json"))},
                             &error),
             qPrintable(error));
}

void TestE2eLogin::twoUsersInTurnKeepTheirOwnData()
{
    // A single ClientProcess, so both users work on one data folder.
    ClientProcess machine;
    QVERIFY(machine.pointAt(m_standin));
    const QStringList users{QStringLiteral("alice"), QStringLiteral("bob")};
    for (const QString& user : users) {
        QVERIFY(machine.start(user, Password));
        QVERIFY(machine.waitForReport(QStringLiteral("login ok")));
        QVERIFY(ClientProcess::waitUntil([&] { return online(user); }));
        QVERIFY(machine.quit());
        QCOMPARE(machine.reportCount(QStringLiteral("logged out")), 1);
        QVERIFY(ClientProcess::waitUntil([&] { return !online(user); }));
    }
    // Each user's account and database apart, and private to the owner.
    for (const QString& user : users) {
        // Each user's account file sits in that user's own folder and is not empty.
        QVERIFY2(QFileInfo(machine.dataFolder() + QStringLiteral("/pluginsstorage/") + user + QStringLiteral("/account.acc"))
                     .size() > 0,
                 qPrintable(user));
        QVERIFY2(QFileInfo::exists(machine.dataFolder() + QStringLiteral("/databases/") + user + QStringLiteral(".db")),
                 qPrintable(user));
        // Only the group and other read bits are checked, and the mask must come out empty.
        const QFile::Permissions others = QFileDevice::ReadOther | QFileDevice::ReadGroup;
        QCOMPARE(QFileInfo(machine.dataFolder() + QStringLiteral("/pluginsstorage/") + user + QStringLiteral("/account.acc"))
                         .permissions()
                     & others,
                 QFile::Permissions());
    }
}

void TestE2eLogin::startWithServerDownThenUp_data()
{
    QTest::addColumn<QString>("firstTyped");
    QTest::addColumn<QString>("offlineTyped");
    QTest::newRow("same name") << "alice" << "alice";
    // The saved account is found whatever letter case the name is typed in.
    QTest::newRow("name typed in other letter case") << "Alice" << "ALICE";
}

void TestE2eLogin::startWithServerDownThenUp()
{
    QFETCH(QString, firstTyped);
    QFETCH(QString, offlineTyped);
    QVERIFY(m_standin.isRunning());
    ClientProcess client;
    QVERIFY(client.pointAt(m_standin));
    // A first login leaves "account.acc" behind.
    QVERIFY(client.start(firstTyped, Password));
    QVERIFY(client.waitForReport(QStringLiteral("login ok")));
    QVERIFY(client.quit());

    m_standin.stop();
    QVERIFY(client.start(offlineTyped, Password));
    // Logged in off-line from the saved account.
    QVERIFY(client.waitForReport(QStringLiteral("login ok")));
    QVERIFY(client.isRunning());

    QString error;
    // The restart reuses the keys file, so the key the client pinned still matches.
    QVERIFY2(m_standin.restart(&error), qPrintable(error));
    // The reconnect loop finds the server again and the plug-ins hear of it.
    QVERIFY(ClientProcess::waitUntil([&] { return online(QStringLiteral("alice")); }, 30000));
    QVERIFY(ClientProcess::waitUntil(
        [&] { return countFor(client, QStringLiteral("refreshSettingsOnRecconect"), client.pid()) > 0; }, 30000));
    QVERIFY(client.quit());
    QCOMPARE(client.reportCount(QStringLiteral("logged out")), 1);
}

void TestE2eLogin::webPagesFollowTheStandinsAddress()
{
    QVERIFY(m_standin.isRunning());
    ClientProcess client;
    QVERIFY(client.pointAt(m_standin));
    // A dump left by an earlier run goes to the crash page of the web host
    // the program was pointed at, not to the built-in one.
    const QString dumps = client.dataFolder() + QStringLiteral("/../../config/dovrecan/dumps");
    // mkpath creates the whole dumps path if it is missing.
    QVERIFY(QDir().mkpath(dumps));
    QFile dump(dumps + QStringLiteral("/0b6f7e2c-5a41-4d3e-9c1a-2f0e8d7b6a55.dmp"));
    QVERIFY(dump.open(QIODevice::WriteOnly));
    dump.write("prod=dovrecan\nver=1.0096\nsignal 11\n");
    dump.close();

    // Counts only accepted posts to the crash page.
    auto crashReports = [&] {
        int count = 0;
        for (const QJsonValue& post : m_standin.control().show(QStringLiteral("posts"))) {
            const QJsonObject entry = post.toObject();
            if (entry.value(QStringLiteral("path")).toString() == QLatin1String("/backend/crashreport.aspx")
                && entry.value(QStringLiteral("accepted")).toBool())
                ++count;
        }
        return count;
    };
    // Taken as a baseline so that posts from earlier tests do not count.
    const int before = crashReports();
    QVERIFY(client.start(QStringLiteral("alice"), Password));
    QVERIFY(client.waitForReport(QStringLiteral("login ok")));
    // Exactly one more report, and then the dump is removed once it has been sent.
    QVERIFY(ClientProcess::waitUntil([&] { return crashReports() == before + 1; }));
    QVERIFY(ClientProcess::waitUntil([&] { return !QFile::exists(dump.fileName()); }));
    QVERIFY(client.quit());
}

QTEST_GUILESS_MAIN(TestE2eLogin)
#include "tst_e2e_login.moc"

