// The common operations against the stand-in over a real loopback link, as
// the hub's main connection.

#include "isolatedtestmain.h"
#include "mainclass.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "serverprotocol.h"
#include "standincontrol.h"
#include "tcpconnection.h"
#include "vcommonoperations.h"
#include "vservercommands.h"

#include <boost/asio/io_context_strand.hpp>

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtCrypto>
#include <QtTest>

#include <memory>

namespace {

const QString User = QStringLiteral("alice");
const QString FirstPassword = QStringLiteral("alice-pw");

// Builds the path of the local account file that saving writes, under the per-user plugin storage
// directory that PSettings resolves; tests read it back to see what reached the disk.
QString accountFile()
{
    return PSettings::GetStoragePath(QStringLiteral("/pluginsstorage/") + User) + QStringLiteral("/account.acc");
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing file reaches
// open() as empty text instead of stopping here.
QByteArray readFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Decodes account text with a password into a new object and returns a null pointer when
// openAccount refuses it, so callers can check with QVERIFY that the text opens with exactly that
// password.
QSharedPointer<OmbrixAccount> open(const QString& text, const QString& password)
{
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    if (!account->openAccount(text, password, true))
        return QSharedPointer<OmbrixAccount>();
    return account;
}

} // namespace

class TestVCommonOperationsServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void hostInformation_data();
    void hostInformation();
    void statusReachesTheServer();
    void saveStoresTheServersTime();
    void failedSaveKeepsTheStoredTime_data();
    void failedSaveKeepsTheStoredTime();
    void saveRequestedDuringASaveIsNotLost();
    void passwordChange_data();
    void passwordChange();

private:
    QSharedPointer<TcpConnection> logIn(const QString& password);
    QJsonObject stored(const QString& what); // alice's entry in "accounts" or "users"
    QSharedPointer<OmbrixAccount> serverCopy();

    // Started once for the whole case and shared by every test, so what the server stores (account
    // text, save time, password value) carries over from one test to the next.
    StandinProcess m_standin;
    // Every link made by logIn() runs on this strand; it is built on MainClass's io service in
    // initTestCase and released only in cleanupTestCase.
    std::unique_ptr<boost::asio::io_context::strand> m_strand;
    // The password currently valid at the server; it must follow a successful change, or later
    // logins and serverCopy() calls would use the old one.
    QString m_password = FirstPassword;
    QSharedPointer<OmbrixAccount> m_account;
};

QSharedPointer<TcpConnection> TestVCommonOperationsServer::logIn(const QString& password)
{
    QSharedPointer<TcpConnection> link(new TcpConnection(MainClass::instance()->ioService(), *m_strand));
    if (!link->connectToHost(m_standin.address(), QStringLiteral("2004"), m_standin.serverKey())
        || !VServerCommands::Login(User, password, link))
        return QSharedPointer<TcpConnection>();
    return link;
}

// The "users" table names the user under "name", other tables under "user"; an empty object comes
// back when no entry matches, so later value() lookups give empty results.
QJsonObject TestVCommonOperationsServer::stored(const QString& what)
{
    const QString nameKey = what == QLatin1String("users") ? QStringLiteral("name") : QStringLiteral("user");
    for (const QJsonValue& entry : m_standin.control().show(what)) {
        if (entry.toObject().value(nameKey).toString() == User)
            return entry.toObject();
    }
    return QJsonObject();
}

// Decodes the account text the server holds now with m_password; null when none is stored or that
// password no longer opens it.
QSharedPointer<OmbrixAccount> TestVCommonOperationsServer::serverCopy()
{
    return open(stored(QStringLiteral("accounts")).value(QStringLiteral("account")).toString(), m_password);
}

void TestVCommonOperationsServer::initTestCase()
{
    QVERIFY(MainClass::instance());
    // Needs the MainClass instance checked just above, since the strand is built on its io
    // service.
    m_strand.reset(new boost::asio::io_context::strand(MainClass::instance()->ioService()));
    QString error;
    const QJsonObject fixture{
        {QStringLiteral("users"), QJsonArray{StandinProcess::user(User, FirstPassword, 1601)}}};
    QVERIFY2(m_standin.start(fixture, QStringList(), &error), qPrintable(error));
    m_standin.pointClientAt();
}

// Each test starts logged in, with the server's copy of the account.
void TestVCommonOperationsServer::init()
{
    // Refusals and delays left by the previous test are dropped first, so they cannot touch this
    // test's login.
    m_standin.control().clearHooks();
    const QSharedPointer<TcpConnection> link = logIn(m_password);
    QVERIFY(link);
    // The account comes from the server's copy, not the local file, so each test starts from what
    // the server last stored.
    m_account = serverCopy();
    QVERIFY(m_account);
    // The operations under test take no account or link arguments; they work on the account and
    // connection installed here.
    MainClass::instance()->setAccount(m_account);
    MainClass::instance()->setMainConnection(link);
}

void TestVCommonOperationsServer::cleanup()
{
    // Drops the main connection after each test; the next init() logs in on a new link.
    MainClass::instance()->setMainConnection(QSharedPointer<TcpConnection>());
}

void TestVCommonOperationsServer::cleanupTestCase()
{
    m_standin.stop();
    MainClass::instance()->shutdown();
    m_strand.reset();
}

// Rows for the port setting: "0", empty, the non-numeric "abc" and an absent key all lead to
// "1500" being sent, while a usable value such as "1502" is sent unchanged.
void TestVCommonOperationsServer::hostInformation_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QString>("portSent");

    QTest::newRow("\"0\"") << true << QByteArray("0") << "1500";
    QTest::newRow("empty") << true << QByteArray() << "1500";
    QTest::newRow("\"abc\"") << true << QByteArray("abc") << "1500";
    QTest::newRow("missing") << false << QByteArray() << "1500";
    QTest::newRow("own port") << true << QByteArray("1502") << "1502";
}

void TestVCommonOperationsServer::hostInformation()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, setting);
    QFETCH(QString, portSent);

    if (present) {
        m_account->setSetting(QStringLiteral("servers/tcpport"), setting, true);
    } else {
        // For the "missing" row the key is removed from the "servers" section itself rather than
        // set empty, and the check below confirms getSetting then gives null.
        const VDataStructurePtr servers =
            m_account->getSettings()->GetStructureByValue(QStringLiteral("section"), QStringLiteral("servers"));
        QVERIFY(servers);
        servers->RemoveKey(QStringLiteral("tcpport"));
        QVERIFY(m_account->getSetting(QStringLiteral("servers/tcpport")).isNull());
    }
    // externalIp is emptied first, so the value checked at the end must have been written by this
    // send.
    m_account->setSetting(QStringLiteral("externalIp"), QByteArray(), true);

    QVERIFY(VCommonOperations::sendHostInformation());

    // Every address the resolver gives, in its order, each followed by ",".
    QString addresses;
    for (const QHostAddress& address : QHostInfo::fromName(QHostInfo::localHostName()).addresses())
        addresses += address.toString() + QLatin1Char(',');
    const QJsonObject user = stored(QStringLiteral("users"));
    QCOMPARE(user.value(QStringLiteral("tcpPort")).toString(), portSent);
    QCOMPARE(user.value(QStringLiteral("addresses")).toString(), addresses);
    QVERIFY(addresses.endsWith(QLatin1Char(',')));
    // The address the server saw: our end of the loopback link.
    QVERIFY(!QHostAddress(QString::fromUtf8(m_account->getSetting(QStringLiteral("externalIp")))).isNull());
}

void TestVCommonOperationsServer::statusReachesTheServer()
{
    // Status 2 must reach two places at the server: the user's entry and the
    // settings/common/userStatus value inside the stored account, which the server copy is decoded
    // to check.
    VCommonOperations::setUserStatus(2);
    QCOMPARE(stored(QStringLiteral("users")).value(QStringLiteral("status")).toInt(), 2);
    const QSharedPointer<OmbrixAccount> copy = serverCopy();
    QVERIFY(copy);
    QCOMPARE(copy->getSetting(QStringLiteral("settings/common/userStatus")), QByteArray("2"));
}

void TestVCommonOperationsServer::saveStoresTheServersTime()
{
    m_account->setSetting(QStringLiteral("notes/text"), QByteArray("saved on-line"), true);

    VCommonOperations::saveAccount(true);

    const QSharedPointer<OmbrixAccount> copy = serverCopy();
    QVERIFY(copy);
    QCOMPARE(copy->getSetting(QStringLiteral("notes/text")), QByteArray("saved on-line"));
    const QDateTime serverTime =
        ServerProtocol::decodeTime(stored(QStringLiteral("accounts")).value(QStringLiteral("saveTime")).toString().toLatin1());
    QVERIFY(serverTime.isValid());
    // The locally remembered last-save time must be exactly the server's time, not a local clock
    // reading.
    QCOMPARE(PSettings::GetValue(VCommonOperations::lastSaveTimeKey(m_account->getUserName())).toDateTime(), serverTime);
    // The same change must also be in the local file, so a successful save writes both the server
    // and the disk.
    const QSharedPointer<OmbrixAccount> file = open(QString::fromLatin1(readFile(accountFile())), m_password);
    QVERIFY(file);
    QCOMPARE(file->getSetting(QStringLiteral("notes/text")), QByteArray("saved on-line"));
}

// Whichever server step fails, the stored time must keep saying which server
// copy the file matched, so the next login keeps the newer file.
void TestVCommonOperationsServer::failedSaveKeepsTheStoredTime_data()
{
    QTest::addColumn<QString>("refused");
    QTest::newRow("upload refused") << ServerProtocol::command(QStringLiteral("saveAccount"));
    QTest::newRow("time not answered") << ServerProtocol::command(QStringLiteral("getLastAccountSaveTime"));
}

void TestVCommonOperationsServer::failedSaveKeepsTheStoredTime()
{
    QFETCH(QString, refused);
    // A fixed time set beforehand, so any overwrite by the failed save shows in the comparison
    // below.
    const QDateTime before = QDateTime::fromSecsSinceEpoch(1300000000, Qt::UTC);
    PSettings::SetValue(VCommonOperations::lastSaveTimeKey(m_account->getUserName()), before);
    // The row's command text doubles as the note value, so each row writes a change of its own.
    m_account->setSetting(QStringLiteral("notes/text"), refused.toUtf8(), true);
    m_standin.control().refuse(refused);

    VCommonOperations::saveAccount(true);

    QCOMPARE(PSettings::GetValue(VCommonOperations::lastSaveTimeKey(m_account->getUserName())).toDateTime(), before);
    const QSharedPointer<OmbrixAccount> file = open(QString::fromLatin1(readFile(accountFile())), m_password);
    QVERIFY(file);
    // Although the server step failed, the change must still be in the local file.
    QCOMPARE(file->getSetting(QStringLiteral("notes/text")), refused.toUtf8());
}

// A save asked for while another is waiting for the server must still
// reach the server: here the change made meanwhile is only in the second.
void TestVCommonOperationsServer::saveRequestedDuringASaveIsNotLost()
{
    // The upload is detected by the stored save time moving away from this value.
    const QString before = stored(QStringLiteral("accounts")).value(QStringLiteral("saveTime")).toString();
    // The first upload is stored at once and answered late.
    m_standin.control().delay(ServerProtocol::command(QStringLiteral("saveAccount")), 2000);
    // Runs on a worker thread because this save blocks until its delayed answer while the main
    // thread continues.
    QFuture<void> first = QtConcurrent::run([] { VCommonOperations::saveAccount(true); });
    QTRY_VERIFY(stored(QStringLiteral("accounts")).value(QStringLiteral("saveTime")).toString() != before);
    const QString firstUpload = stored(QStringLiteral("accounts")).value(QStringLiteral("account")).toString();

    // This change comes after the first upload was stored, so only the second save can carry it to
    // the server.
    m_account->setSetting(QStringLiteral("notes/late"), QByteArray("changed during the first save"), true);
    VCommonOperations::saveAccount(true);

    // The longer timeout leaves room for the first answer's 2000 delay as well as the second
    // upload.
    QTRY_VERIFY_WITH_TIMEOUT(stored(QStringLiteral("accounts")).value(QStringLiteral("account")).toString()
                                 != firstUpload,
                             15000);
    const QSharedPointer<OmbrixAccount> copy = serverCopy();
    QVERIFY(copy);
    QCOMPARE(copy->getSetting(QStringLiteral("notes/late")), QByteArray("changed during the first save"));
    // The worker must finish before the file is read, so the file checked is the one left after
    // both saves.
    first.waitForFinished();
    const QSharedPointer<OmbrixAccount> file = open(QString::fromLatin1(readFile(accountFile())), m_password);
    QVERIFY(file);
    QCOMPARE(file->getSetting(QStringLiteral("notes/late")), QByteArray("changed during the first save"));
}

void TestVCommonOperationsServer::passwordChange_data()
{
    QTest::addColumn<bool>("serverAccepts");
    QTest::newRow("refused by the server") << false;
    QTest::newRow("accepted") << true;
}

void TestVCommonOperationsServer::passwordChange()
{
    QFETCH(bool, serverAccepts);
    // The refused row leaves m_password unchanged, so both rows append "-new" to the same starting
    // password.
    const QString newPassword = m_password + QStringLiteral("-new");
    const QByteArray valueBefore = m_account->getPasswordValue();
    const QString serverValueBefore = stored(QStringLiteral("accounts")).value(QStringLiteral("passwordValue")).toString();
    // Set before the call so the refused row can show it unchanged and the accepted row can show
    // it replaced by the new password.
    m_account->setValue(QStringLiteral("tempPassword"), m_password);
    if (!serverAccepts)
        m_standin.control().refuse(ServerProtocol::command(QStringLiteral("setPassword")));

    // The return value must follow the server: false when it refuses setPassword, true when it
    // accepts.
    QCOMPARE(VCommonOperations::setPassword(newPassword), serverAccepts);

    const QString serverValue = stored(QStringLiteral("accounts")).value(QStringLiteral("passwordValue")).toString();
    if (!serverAccepts) {
        // Nothing changed anywhere: the old password still opens and logs in.
        QCOMPARE(serverValue, serverValueBefore);
        QCOMPARE(m_account->getPasswordValue(), valueBefore);
        QCOMPARE(m_account->getValue(QStringLiteral("tempPassword")), m_password);
        QVERIFY(serverCopy());
        return;
    }
    // The server must hold the value derivePasswordValue gives for this user and the new password.
    QCOMPARE(serverValue.toLatin1(), OmbrixAccount::derivePasswordValue(User, newPassword));
    QCOMPARE(m_account->getValue(QStringLiteral("tempPassword")), newPassword);
    QVERIFY(open(QString::fromLatin1(readFile(accountFile())), newPassword));
    // Updated before serverCopy() and before later tests, which must decode and log in with the
    // new password.
    m_password = newPassword;
    QVERIFY(serverCopy());
    QVERIFY(logIn(newPassword));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestVCommonOperationsServer, QApplication)

#include "tst_vcommonoperations_server.moc"
