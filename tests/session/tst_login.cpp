#include "testmessages.h"
#include "freeport.h"
#include "connectionsthread.h"
#include "cuserslist.h"
#include "filemode.h"
#include "vtcpserver.h"
#include "databaseoperations.h"
#include "mainclass.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "standincontrol.h"
#include "tcpconnection.h"
#include "vcommonoperations.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <signal.h>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QtCrypto>
#include <QtTest>

// Registered so that LoginFailure values can be used as a QTest data column and compared with
// QCOMPARE.
Q_DECLARE_METATYPE(LoginFailure)

namespace {
// An account this large is bigger than a frame before authentication allows.
const int CrowdSize = 50000;
} // namespace

// The hub's login, reconnection and log-out against the stand-in, in one
// process: one hub, several users and sessions in turn.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void loginOnline();
    void wrongPasswordLeavesNothingConnected();
    void unknownUserWithoutSavedAccountFails();
    void typedNamesThatLeaveTheFolderAreRefused();
    void failureReasonOverServiceAnswers_data();
    void failureReasonOverServiceAnswers();
    void savedAccountAgainstServerCopy_data();
    void savedAccountAgainstServerCopy();
    void offlineFromSavedAccountWhenServerRefuses();
    void droppedSessionReconnectsOnce();
    void logoutDuringReconnectReturns();
    void quickLogoutLeavesNoSenderRunning();
    void twoUsersInTurn();
    void fiftyThousandContactsLogIn();
    void garbageDatabaseWarnsOnceAndLoginGoesOn();
    void damagedSavedAccountGivesWayToTheServers_data();
    void damagedSavedAccountGivesWayToTheServers();
    void logoutWithASilentServerEndsSoon();

private:
    bool login(const QString& user, const QString& password = QStringLiteral("pw"));
    // The saved account file name that the tests check, delete or damage.
    QString accountFile(const QString& user) const;

    QCA::Initializer m_qca;
    QTemporaryDir m_home;
    StandinProcess m_standin;
    // Taken in initTestCase and shut down only in cleanupTestCase, so every test works on the same
    // hub.
    MainClass* m_hub = nullptr;
};

void TestLogin::initTestCase()
{
    // Set before the hub is created, so its settings, account files and databases go under the
    // temporary folder.
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());

    // Listeners bind every address: free ports keep parallel tests apart.
    QJsonObject alice = StandinProcess::user("alice", "pw", freePort());
    // alice has two contacts: bob is given by name only, and carol is an object with a status of
    // its own.
    alice["contacts"] = QJsonArray{"bob", QJsonObject{{"name", "carol"}, {"status", 2}}};
    QJsonObject bob = StandinProcess::user("bob", "pw", freePort());
    bob["contacts"] = QJsonArray{"alice"};
    QJsonObject carol = StandinProcess::user("carol", "pw", freePort());
    // carol is also a service user, with status 2 in her own entry.
    carol["status"] = 2;
    const QJsonObject dave = StandinProcess::user("dave", "pw", freePort());
    // Contacts need not be users of the service: the account carries their nodes.
    QJsonArray crowdContacts;
    for (int i = 0; i < CrowdSize; ++i) {
        crowdContacts.append(QJsonObject{{"name", QStringLiteral("member%1").arg(i)},
                                         {"fullName", QStringLiteral("Member %1").arg(i)},
                                         {"status", 1 + i % 3}});
    }
    QJsonObject crowd = StandinProcess::user("crowd", "pw", freePort());
    crowd["contacts"] = crowdContacts;
    const QJsonObject fay = StandinProcess::user("fay", "pw", freePort());
    QString error;
    QVERIFY2(m_standin.start(QJsonObject{{"users", QJsonArray{alice, bob, carol, dave, crowd, fay}}},
                             {"--key-bits", "1024"}, &error),
             qPrintable(error));
    m_standin.pointClientAt();

    // Every test starts with these timings. quickLogoutLeavesNoSenderRunning changes them for one
    // login and then puts these values back.
    MainClass::setSessionTimings(200, 300);
    m_hub = MainClass::instance();
    QVERIFY(m_hub);
}

void TestLogin::cleanup()
{
    // Only unloads when a user is loaded, because some tests end after a failed login or after
    // logging out themselves.
    if (!m_hub->account()->getUserName().isEmpty())
        m_hub->unloadUserData();
    // Refusals, delays and save times hooked by one test must not reach the next test.
    m_standin.control().clearHooks();
}

void TestLogin::cleanupTestCase()
{
    m_hub->shutdown();
}

bool TestLogin::login(const QString& user, const QString& password)
{
    return m_hub->loadUserData(user, password);
}

QString TestLogin::accountFile(const QString& user) const
{
    return VCommonOperations::userStorageFolder(user) + QStringLiteral("/account.acc");
}

void TestLogin::loginOnline()
{
    QVERIFY(login("alice"));
    QCOMPARE(m_hub->account()->getUserName(), QStringLiteral("alice"));
    // mainConnection returns a shared pointer that is null when no session is open, so it is
    // checked before it is used.
    QVERIFY(m_hub->mainConnection() && m_hub->mainConnection()->isConnected());
    QVERIFY(!m_hub->isReconnecting());
    QVERIFY(QFile::exists(accountFile("alice")));
    // "cnn" is the named database connection the hub opens for the logged-in user. Later tests
    // check that it is gone after a failed login.
    QVERIFY(QSqlDatabase::contains(QStringLiteral("cnn")));
    QCOMPARE(m_hub->account()->getValue("tempPassword"), QStringLiteral("pw"));

    // The contacts appear in the model, and their statuses arrive after the post-login refresh.
    QStandardItemModel* contacts = m_hub->dataModels()->usersList();
    QTRY_COMPARE(contacts->rowCount(), 2);
    // alice's account gives carol status 2, so "0" here shows that the service's answer has
    // replaced the stored value.
    QTRY_COMPARE(m_hub->account()->getContacts()->getSetting("carol/status"), QByteArray("0"));
    QTRY_COMPARE(m_hub->account()->getContacts()->getSetting("bob/status"), QByteArray("0"));
    // The listener runs on the account's port.
    QTRY_VERIFY(m_hub->connectionsThread()->getTcpServer()->isListening());
}

void TestLogin::wrongPasswordLeavesNothingConnected()
{
    // A first login saves the account; a wrong password opens neither copy.
    QVERIFY(login("bob"));
    // Log out so that the next login has to open the saved account file as well as ask the server.
    m_hub->unloadUserData();
    QVERIFY(!login("bob", "wrong"));
    QCOMPARE(m_hub->lastLoginFailure(), LoginFailure::WrongCredentials);
    QVERIFY(m_hub->mainConnection().isNull());
    QVERIFY(m_hub->account()->getUserName().isEmpty());
    // Neither the account file nor the user's database may be opened for the wrong password.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("cnn")));
}

void TestLogin::unknownUserWithoutSavedAccountFails()
{
    QVERIFY(!login("nobody"));
    QCOMPARE(m_hub->lastLoginFailure(), LoginFailure::WrongCredentials);
    QVERIFY(m_hub->mainConnection().isNull());
    QVERIFY(!m_hub->isReconnecting());
}

void TestLogin::typedNamesThatLeaveTheFolderAreRefused()
{
    // A path step, a slash and a blank name: each must be refused as a name, before any link is
    // made.
    for (const QString& name : {QStringLiteral("../alice"), QStringLiteral("a/b"), QStringLiteral("  ")}) {
        QVERIFY2(!login(name), qPrintable(name));
        QCOMPARE(m_hub->lastLoginFailure(), LoginFailure::NameRefused);
        QVERIFY(m_hub->mainConnection().isNull());
    }
}

void TestLogin::failureReasonOverServiceAnswers_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("savedFirst");
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<LoginFailure>("failure");

    QTest::newRow("unreachable, nothing saved")
        << "erin" << "pw" << false << "unreachable" << false << LoginFailure::ServiceUnreachable;
    // With the server out of reach, only the saved file can decide, and it does not open with the
    // wrong password.
    QTest::newRow("unreachable, saved account, wrong password")
        << "dave" << "wrong" << true << "unreachable" << false << LoginFailure::AccountDoesNotOpen;
    QTest::newRow("unreachable, saved account") << "dave" << "pw" << true << "unreachable" << true << LoginFailure::None;
    // When the server refuses, the saved file still tells a wrong password apart from a good one,
    // and the reason given is the credentials.
    QTest::newRow("refusing every login, saved account, wrong password")
        << "dave" << "wrong" << true << "refusing" << false << LoginFailure::WrongCredentials;
    // With logins refused, the saved account is enough to log in.
    QTest::newRow("refusing every login, saved account")
        << "dave" << "pw" << true << "refusing" << true << LoginFailure::None;
    QTest::newRow("answering, wrong password") << "dave" << "wrong" << true << "answering" << false
                                               << LoginFailure::WrongCredentials;
}

void TestLogin::failureReasonOverServiceAnswers()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, savedFirst);
    QFETCH(QString, service);
    QFETCH(bool, loggedIn);
    QFETCH(LoginFailure, failure);

    if (savedFirst) {
        // The first login writes the account file that the later login in this row may fall back
        // on.
        QVERIFY(login(user));
        m_hub->unloadUserData();
    }
    if (service == QLatin1String("unreachable")) {
        // Nothing listens on the service's port there.
        PSettings::SetValue(QStringLiteral("mainserverip"), QStringLiteral("127.0.0.1"));
    } else if (service == QLatin1String("refusing")) {
        m_standin.control().refuse("Server::Login", 1000000);
    }
    const bool ok = login(user, password);
    // Done before the checks: a failed QCOMPARE returns at once, and the next row would then start
    // with the address set to a port where nothing listens.
    m_standin.pointClientAt();
    QCOMPARE(ok, loggedIn);
    QCOMPARE(m_hub->lastLoginFailure(), failure);
    // Whatever the reason, a failed login leaves no open link behind.
    if (!ok)
        QVERIFY(m_hub->mainConnection().isNull());
}

void TestLogin::savedAccountAgainstServerCopy_data()
{
    QTest::addColumn<qint64>("serverShift");
    QTest::addColumn<bool>("serverCopyUsed");
    // The server's save time is moved by serverShift seconds from the local one. Only a later
    // server time, here +3600, makes the hub take the server's copy.
    QTest::newRow("server newer") << qint64(3600) << true;
    QTest::newRow("server equal") << qint64(0) << false;
    QTest::newRow("server older") << qint64(-3600) << false;
}

void TestLogin::savedAccountAgainstServerCopy()
{
    QFETCH(qint64, serverShift);
    QFETCH(bool, serverCopyUsed);

    // A first login leaves "account.acc" and its save time; then the local copy gets a mark.
    QVERIFY(login("carol"));
    // The mark is only in the local copy, so whether it is still there after the next login shows
    // which copy was used.
    m_hub->account()->setSetting("marks/local", "1");
    // Writes account.acc again with the mark, before logging out.
    VCommonOperations::saveAccount(false);
    m_hub->unloadUserData();

    // The local save time that the hub keeps in its settings for carol, and that the server's time
    // is compared with.
    const QDateTime saved = PSettings::GetValue(VCommonOperations::lastSaveTimeKey("carol")).toDateTime();
    QVERIFY(saved.isValid());
    // With +3600 the server is newer and the mark disappears. With 0 or -3600 the local copy is
    // kept.
    m_standin.control().setSaveTime("carol", saved.addSecs(serverShift));

    QVERIFY(login("carol"));
    // The comparison expects isEmpty() to be true only when the server copy was taken.
    QCOMPARE(m_hub->account()->getSetting("marks/local").isEmpty(), serverCopyUsed);
}

void TestLogin::offlineFromSavedAccountWhenServerRefuses()
{
    // Relies on an earlier test in this run having saved alice's account.
    QVERIFY(QFile::exists(accountFile("alice")));
    // Only the first login is refused, so the reconnect loop succeeds on a later try.
    m_standin.control().refuse("Server::Login", 1);
    // Records every status text the hub shows during the offline start and the reconnection.
    QSignalSpy status(m_hub->dispatcher(), &VSignalsDispatcher::signalSetStatusText);

    // The login still succeeds because it uses the saved account, while the hub keeps trying to
    // reach the server.
    QVERIFY(login("alice"));
    QCOMPARE(m_hub->account()->getUserName(), QStringLiteral("alice"));
    QVERIFY(m_hub->isReconnecting());
    // The loop tries again and gets through once the server takes logins.
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->isReconnecting(), 15000);
    QVERIFY(m_hub->mainConnection() && m_hub->mainConnection()->isConnected());
    QStringList texts;
    for (const QList<QVariant>& s : status)
        texts << s.first().toString();
    QVERIFY(texts.contains("Not Connected"));
    QVERIFY(texts.contains("Connecting..."));
    QVERIFY(texts.contains("Connected"));
}

void TestLogin::droppedSessionReconnectsOnce()
{
    QVERIFY(login("alice"));
    QTRY_VERIFY(m_hub->mainConnection()->isConnected());
    QSignalSpy reconnects(m_hub, &MainClass::signalReconnectHost);
    // The old connection pointer is kept so that the wait below can tell a new session from the
    // old one.
    const QSharedPointer<TcpConnection> before = m_hub->mainConnection();

    QVERIFY(m_standin.control().dropSession("alice") > 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->mainConnection() && m_hub->mainConnection() != before
                                 && m_hub->mainConnection()->isConnected() && !m_hub->isReconnecting(),
                             15000);
    // Only one signalReconnectHost may be sent for a single dropped session.
    QCOMPARE(reconnects.count(), 1);
}

void TestLogin::logoutDuringReconnectReturns()
{
    QVERIFY(login("alice"));
    // Every further login is refused: the loop keeps trying until log-out stops it.
    m_standin.control().refuse("Server::Login", 1000);
    m_standin.control().dropSession("alice");
    QTRY_VERIFY(m_hub->isReconnecting());
    QElapsedTimer took;
    took.start();
    // unloadUserData must return true even though the loop is still waiting for a login that will
    // be refused.
    QVERIFY(m_hub->unloadUserData());
    QVERIFY(!m_hub->isReconnecting());
    // Log-out must stop the refused loop well before the 15 s limit.
    QVERIFY(took.elapsed() < 15000);
}

void TestLogin::quickLogoutLeavesNoSenderRunning()
{
    // The first timing is raised to 3000 for this login only and set back before the checks, so a
    // failed check does not leave it raised.
    MainClass::setSessionTimings(3000, 300);
    QVERIFY(login("alice"));
    QVERIFY(m_hub->unloadUserData());
    MainClass::setSessionTimings(200, 300);
    // Right after log-out, none of the four senders may still run: the ping thread, the exchange
    // queue and both buffered command senders.
    QVERIFY(!m_hub->pingThread()->isRunning());
    QVERIFY(!m_hub->exchangeQueue()->isRunning());
    QVERIFY(!m_hub->bufferedCommands()->isSending());
    QVERIFY(!m_hub->bufferedServerCommands()->isSending());
    // The post-login job, the one that starts the senders after its pause,
    // runs on the global pool: once the pool is idle it has ended, and still
    // nothing runs.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QVERIFY(!m_hub->bufferedCommands()->isSending());
    QVERIFY(!m_hub->bufferedServerCommands()->isSending());
}

void TestLogin::twoUsersInTurn()
{
    QVERIFY(login("alice"));
    // alice has two contacts and bob has one, so the row counts show that the model was rebuilt
    // for the second user.
    QTRY_COMPARE(m_hub->dataModels()->usersList()->rowCount(), 2);
    m_hub->unloadUserData();
    QVERIFY(login("bob"));
    QCOMPARE(m_hub->account()->getUserName(), QStringLiteral("bob"));
    QTRY_COMPARE(m_hub->dataModels()->usersList()->rowCount(), 1);
    // Each user gets a database file of their own under the settings' naming.
    QVERIFY(QFile::exists(PSettings::GetDatabaseName("bob")));
}

void TestLogin::fiftyThousandContactsLogIn()
{
    QVERIFY(login("crowd"));
    QStandardItemModel* contacts = m_hub->dataModels()->usersList();
    // Up to 120 s is allowed for the fifty thousand rows to arrive.
    QTRY_COMPARE_WITH_TIMEOUT(contacts->rowCount(), CrowdSize, 120000);
    // The post-login refresh fetched every status: none of them is a user of
    // the service, so all show off-line instead of the account's 1 to 3.
    QTRY_VERIFY_WITH_TIMEOUT(
        [contacts] {
            // Checks every row's status role, so one row still holding 1 to 3 keeps the wait
            // going.
            for (int row = 0; row < contacts->rowCount(); ++row) {
                if (contacts->item(row)->data(CUsersList::UserStatusRole).toInt() != 0)
                    return false;
            }
            return true;
        }(),
        120000);
    // The last member: its stored status was 1 + 49999 % 3 = 2, and after the refresh it must read
    // "0".
    QCOMPARE(m_hub->account()->getContacts()->getSetting("member49999/status"), QByteArray("0"));
}

namespace {
// Shared with keepWarnings, which has no other place to keep warnings because a message handler is
// a plain function.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

// Records warnings only and passes every message on, so the test log still shows them.
void keepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    forwardToTestLog(g_previousHandler, type, context, message);
}
} // namespace

void TestLogin::garbageDatabaseWarnsOnceAndLoginGoesOn()
{
    const QString database = PSettings::GetDatabaseName("fay");
    // The text "not a database, " followed by 4096 filler bytes, written where fay's database
    // would be.
    const QByteArray garbage = QByteArray("not a database, ") + QByteArray(4096, '\x5a');
    {
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    g_warnings.clear();
    // The previous handler is saved so that keepWarnings can forward to it and it can be put back
    // below.
    g_previousHandler = qInstallMessageHandler(keepWarnings);
    const bool ok = login("fay");
    // Later operations fail without a word more.
    m_hub->dataModels()->userRequests()->load();
    // Put back before any check, because a failed check returns from the test at once.
    qInstallMessageHandler(g_previousHandler);

    QVERIFY(ok);
    QCOMPARE(m_hub->account()->getUserName(), QStringLiteral("fay"));
    QStringList naming;
    for (const QString& warning : qAsConst(g_warnings)) {
        // Only warnings that name the database path count, so other warnings during login do not
        // matter.
        if (warning.contains(database))
            naming << warning;
    }
    // Exactly one warning about the database for the login and the later use together.
    QCOMPARE(naming.size(), 1);
    QVERIFY2(naming.first().contains("not a database"), qPrintable(naming.first()));
    QFile file(database);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The broken file must be left exactly as written, not replaced or repaired.
    QCOMPARE(file.readAll(), garbage);
}

void TestLogin::damagedSavedAccountGivesWayToTheServers_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("serverAnswers");
    QTest::addColumn<bool>("loggedIn");
    // Three ways to damage the file, each with the server able to send its copy, and one row where
    // the server refuses so neither copy can be used.
    QTest::newRow("garbage") << "garbage" << true << true;
    QTest::newRow("cut short") << "cut" << true << true;
    QTest::newRow("one byte changed") << "flipped" << true << true;
    QTest::newRow("neither copy to be had") << "garbage" << false << false;
}

void TestLogin::damagedSavedAccountGivesWayToTheServers()
{
    QFETCH(QString, damage);
    QFETCH(bool, serverAnswers);
    QFETCH(bool, loggedIn);

    // The first login saves a good account.acc that the row then damages.
    QVERIFY(login("dave"));
    m_hub->unloadUserData();
    const QString file = accountFile("dave");
    const QString aside = file + QStringLiteral(".damaged");
    // Removed first, so that a file set aside by an earlier row cannot pass the checks for this
    // row.
    QFile::remove(aside);
    QByteArray bytes;
    {
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadWrite));
        const QByteArray good = saved.readAll();
        // Same size, but every byte is 'g'.
        if (damage == QLatin1String("garbage"))
            bytes = QByteArray(good.size(), 'g');
        else if (damage == QLatin1String("cut"))
            bytes = good.left(good.size() / 2);
        else
            bytes = QByteArray(good).replace(good.size() / 2, 1, good.at(good.size() / 2) == 'A' ? "B" : "A");
        // Empties the file so that the damaged bytes replace it whole. Without this, "cut" would
        // keep the old tail.
        QVERIFY(saved.resize(0));
        saved.write(bytes);
    }
    if (!serverAnswers)
        m_standin.control().refuse("Server::getAccount", 100);

    QCOMPARE(login("dave"), loggedIn);
    if (!loggedIn) {
        QCOMPARE(m_hub->lastLoginFailure(), LoginFailure::AccountDoesNotOpen);
        // When no copy opens, nothing is set aside and the damaged file stays as it was.
        QVERIFY(!QFile::exists(aside));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
        return;
    }
    QCOMPARE(m_hub->lastLoginFailure(), LoginFailure::None);
    QCOMPARE(m_hub->account()->getUserName(), QStringLiteral("dave"));
    // The damaged file is kept aside, private; the saved one opens again.
    QFile kept(aside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);
    // fileMode reads the permission bits, and 600 means only the owner can read and write.
    QCOMPARE(fileMode(aside), QStringLiteral("600"));
    QCOMPARE(fileMode(file), QStringLiteral("600"));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file written again from the server copy must open with dave's password.
    QVERIFY(OmbrixAccount().openAccount(QString::fromLatin1(saved.readAll()), "pw", true));
}

void TestLogin::logoutWithASilentServerEndsSoon()
{
    QVERIFY(login("alice"));
    QTRY_VERIFY(m_hub->mainConnection() && m_hub->mainConnection()->isConnected());
    // The server still takes connections but answers nothing; the lost link
    // sends the hub into its reconnect loop, which waits on that server.
    const pid_t standin = pid_t(m_standin.processId());
    QVERIFY(::kill(standin, SIGSTOP) == 0);
    struct Thaw
    {
        pid_t pid;
        ~Thaw() { ::kill(pid, SIGCONT); }
    } thaw{standin};
    // Called by the test itself, because a stopped server gives no sign that the link is lost.
    m_hub->slotMainServerConnectionLost();
    QVERIFY(m_hub->isReconnecting());
    // Gives the loop a second to start waiting on the silent server before log-out is timed.
    QTest::qWait(1000);

    QElapsedTimer took;
    took.start();
    QVERIFY(m_hub->unloadUserData());
    // The elapsed milliseconds are the failure message if log-out takes 3 s or more.
    QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!m_hub->isReconnecting());
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
