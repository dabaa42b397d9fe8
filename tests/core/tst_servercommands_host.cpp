// Host commands and the host interface on a hub logged in to the stand-in:
// records the server pushes over the main link, records fetched from the
// exchange store, records put into the input mailbox as peers' links do, and
// the test plug-in that receives what belongs to plug-ins.

#include "testmessages.h"
#include "commandrecord.h"
#include "connectionsthread.h"
#include "hublogin.h"
#include "mainclass.h"
#include "psettings.h"
#include "servercommands.h"
#include "standincontrol.h"
#include "tcpconnection.h"
#include "testpluginlog.h"
#include "udpconnection.h"
#include "udptower.h"
#include "vcryptography.h"
#include "vservercommands.h"
#include "vutilities.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent>
#include <QtCrypto>
#include <QtTest>

namespace {

// Runs ServerCommands inside the MainClass hub, logged in as alice against a server that m_standin
// starts from a four-user fixture. The test plug-in is loaded from the plug-ins folder and its
// calls are read back from a log file. Records arrive pushed over alice's main link, fetched from
// the exchange store, or put straight into the input mailbox. Tests check the contacts tree,
// events caught through direct connections, the plug-in log, the server's state and the kept debug
// lines. Checks that expect no effect first settle, using a sentinel plug-in record and an idle
// global pool.
const QString Alice = QStringLiteral("alice");
const QString Bob = QStringLiteral("bob");
const QString Carol = QStringLiteral("carol");
const QString Dave = QStringLiteral("dave");

// Must match the passwords given to the fixture, because storedAccount and HubLogin open the same
// accounts with it.
QString passwordOf(const QString& user)
{
    return user + QStringLiteral("-pw");
}

QString idOf(const MtkConfig& r)
{
    return r.gv(QStringLiteral("ID"));
}

// Debug lines of this process: a dropped host command says so, and that line
// is the only sign that a job which changes nothing has made its decision.
QMutex g_logMutex;
QStringList g_log;
// Saved so that keepMessage can still pass each line on and cleanupTestCase can put it back.
QtMessageHandler g_previousHandler = nullptr;

// The line is appended under the lock before it is forwarded, so loggedWith can find it as soon as
// the emitting thread's qDebug returns; forwarding happens outside the lock.
void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker locker(&g_logMutex);
        g_log << message;
    }
    forwardToTestLog(g_previousHandler, type, context, message);
}

// True when one single line contains every part, in any order. For example, {"unknown host
// command", "Local::NoSuchCommand"} matches a line naming both, but not two lines naming one each.
// An empty parts list matches any line, and nothing matches while the log is empty.
bool loggedWith(const QStringList& parts)
{
    QMutexLocker locker(&g_logMutex);
    for (const QString& line : qAsConst(g_log)) {
        bool all = true;
        for (const QString& part : parts)
            all = all && line.contains(part);
        if (all)
            return true;
    }
    return false;
}

void clearLog()
{
    QMutexLocker locker(&g_logMutex);
    g_log.clear();
}

// Where dispatchByPrefix expects a mailbox record to end up: applied by a host job, announced to
// plug-ins, left untouched, or removed with a drop line. Carried as int in the data column.
enum Outcome { Handled, ToPlugins, Stays, Dropped };

// Selects which IVHost call dispatcherForwards makes; also stored as int in its data column.
enum Forward { Notification, SwitchView, Upload, Download, ActivityButton };

} // namespace

class TestServerCommandsHost : public QObject
{
    Q_OBJECT

public:
    // home is the temporary folder made by main; the plug-in log is written there.
    explicit TestServerCommandsHost(const QString& home)
        : m_home(home)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Dispatch and bad input.
    void dispatchByPrefix_data();
    void dispatchByPrefix();
    void incompleteHostCommandChangesNothing_data();
    void incompleteHostCommandChangesNothing();
    void peerRecordsSpeakOnlyForTheirSender_data();
    void peerRecordsSpeakOnlyForTheirSender();

    // Host commands pushed by the server over the main link.
    void statusChangeFromTheServer_data();
    void statusChangeFromTheServer();
    void vcardUpdateLeavesOneFreshCard();
    void logoutFromTheServer();
    void followerRemovalThroughTheExchangeStore();

    // Waiting exchange commands.
    void waitingExchangeCommandsAreFetchedAfterTheTrigger();
    void refusedFetchWaitsForTheNextTrigger();

    // The host interface against the hub's members.
    void isKnownUser_data();
    void isKnownUser();
    void pushMainServerCommandNeedsAConnectedLink_data();
    void pushMainServerCommandNeedsAConnectedLink();
    void takeInputCommand();
    void sendCommandMarksBinaryAndQueuesForThePool();
    void accountSettingsPathsAndHandles();
    void dispatcherForwards_data();
    void dispatcherForwards();
    void setUserActivity_data();
    void setUserActivity();
    void connectionQueriesForUnknownLinks();

    // Last: links in the pool keep its clean-up job on the global thread
    // pool, and the tests above wait for that pool to fall idle.
    void tunnelRequestIsAccepted();
    void udpRequestIsAccepted();
    void loggedOutHostKnowsNobody();

private:
    QSharedPointer<OmbrixAccount> storedAccount(const QString& user);
    QSharedPointer<TcpConnection> signedLink(const QSharedPointer<OmbrixAccount>& as);
    static bool signIn(MondrelConnection* link, const QSharedPointer<OmbrixAccount>& as);

    QList<QJsonObject> pluginCommands() const;
    bool pluginGot(const QString& id) const;
    QStringList events(const QString& prefix = QString());
    QByteArray contactsText() const;
    int vcardsUnder(const QString& contact) const;
    QList<MtkConfig> storeOf(const QString& user) const;
    bool serverHasLink(const QString& from, const QString& to) const;
    bool serverReceived(const QString& id) const;

    // Everything put into the mailbox before it has passed thread B.
    void settleMailbox();
    // Everything pushed to alice before it has been handed on, and every host
    // job started for it has finished.
    void settleMainLink();

    const QString m_home;
    QString m_pluginLog;
    StandinProcess m_standin;
    MainClass* m_hub = nullptr;
    // Alice's logged-in main link, kept so that cleanup can restore it after a test swaps the
    // hub's main link, and so the last test can check it was disconnected.
    QSharedPointer<TcpConnection> m_aliceMain;
    // Bob's account opened from the server's stored copy. It supplies his private key for signed
    // links and exchange sends, and is never the hub's own account.
    QSharedPointer<OmbrixAccount> m_bob;
    QMutex m_eventMutex;
    QStringList m_events;
};

// QVERIFY and QTRY failing inside a settle helper only return from that helper. This macro returns
// from the test too, so later checks do not run against an unsettled hub.
#define SETTLE(call)                                                                                                   \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (0)

void TestServerCommandsHost::initTestCase()
{
    // Set before loadPlugins, so the loaded plug-in writes its calls to the file that
    // pluginCommands reads.
    m_pluginLog = m_home + QStringLiteral("/testplugin.log");
    qputenv(TestPluginLog::environmentVariable(), m_pluginLog.toUtf8());
    // Installed before the hub starts logging, so every drop line of the run is kept.
    g_previousHandler = qInstallMessageHandler(keepMessage);

    QJsonObject alice = StandinProcess::user(Alice, passwordOf(Alice));
    // Alice has bob and carol as contacts and follows bob; dave exists but is not her contact, and
    // the "not a contact" rows rely on that.
    alice.insert(QStringLiteral("contacts"), QJsonArray{Bob, Carol});
    alice.insert(QStringLiteral("follows"), QJsonArray{QJsonObject{{QStringLiteral("name"), Bob}}});
    QJsonObject bob = StandinProcess::user(Bob, passwordOf(Bob));
    // Bob and carol each start with a card. vcardUpdateLeavesOneFreshCard expects bob to have
    // exactly one before and after the update.
    bob.insert(QStringLiteral("vcard"),
               QJsonObject{{QStringLiteral("fullName"), QStringLiteral("Bob B.")}, {QStringLiteral("city"), QStringLiteral("Bergen")}});
    QJsonObject carol = StandinProcess::user(Carol, passwordOf(Carol));
    carol.insert(QStringLiteral("vcard"),
                 QJsonObject{{QStringLiteral("fullName"), QStringLiteral("Carol C.")}, {QStringLiteral("city"), QStringLiteral("Lyon")}});
    const QJsonObject fixture{
        {QStringLiteral("users"), QJsonArray{alice, bob, carol, StandinProcess::user(Dave, passwordOf(Dave))}}};
    QString error;
    // On failure, the server's own error text is printed.
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();

    m_hub = MainClass::instance();
    QVERIFY(m_hub);
    ServerCommands::setExchangePacing(10, 5);

    const VSignalsDispatcher* dispatcher = m_hub->dispatcher();
    auto note = [this](const QString& event) {
        QMutexLocker locker(&m_eventMutex);
        m_events << event;
    };
    // Raised on pool threads as well: recorded where they are raised.
    connect(dispatcher, &VSignalsDispatcher::signalContactEdited, this,
            [note](QString user) { note(QStringLiteral("contactEdited:") + user); }, Qt::DirectConnection);
    connect(dispatcher, &VSignalsDispatcher::signalLogout, this, [note] { note(QStringLiteral("logout")); },
            Qt::DirectConnection);
    connect(dispatcher, &VSignalsDispatcher::signalUserDownloadProgress, this,
            [note](QString user, int percent) { note(QStringLiteral("download:%1:%2").arg(user).arg(percent)); },
            Qt::DirectConnection);
    connect(dispatcher, &VSignalsDispatcher::signalUserUploadProgress, this,
            [note](QString user, int percent) { note(QStringLiteral("upload:%1:%2").arg(user).arg(percent)); },
            Qt::DirectConnection);
    connect(dispatcher, &VSignalsDispatcher::signalDisplayActivityNotification, this,
            [note](QString text) { note(QStringLiteral("notification:") + text); }, Qt::DirectConnection);
    connect(dispatcher, &VSignalsDispatcher::signalswitchUserView, this,
            [note](QString user, QMap<QString, QVariant> arguments, bool flag) {
                note(QStringLiteral("switch:%1:%2:%3")
                         .arg(user, arguments.value(QStringLiteral("page")).toString(), flag ? "true" : "false"));
            },
            Qt::DirectConnection);
    connect(dispatcher, &VSignalsDispatcher::signalsetActivityButtonText, this,
            [note] { note(QStringLiteral("activityButton")); }, Qt::DirectConnection);
    connect(dispatcher, &VSignalsDispatcher::signalClearActivityButtonText, this,
            [note] { note(QStringLiteral("clearActivityButton")); }, Qt::DirectConnection);

    // The plug-in is loaded from the plug-ins folder, as at start-up.
    const QString plugins = PSettings::GetStoragePath(QStringLiteral("/plugins"));
    const QString built = QStringLiteral(TESTPLUGIN_FILE);
    // QFile::copy does not overwrite an existing file, and the data folder is new for each run, so
    // a second copy of the plug-in cannot be left in place.
    QVERIFY(QFile::copy(built, plugins + QLatin1Char('/') + QFileInfo(built).fileName()));
    m_hub->pluginManager()->loadPlugins();
    QVERIFY(m_hub->pluginManager()->isPluginLoaded(QStringLiteral("testplugin")));

    // Opened before alice logs in, straight from the server's stored accounts, without logging bob
    // in to the hub.
    m_bob = storedAccount(Bob);
    QVERIFY(m_bob);
    // HubLogin::logIn returns alice's main link; the account name compared below confirms that the
    // hub took the login.
    m_aliceMain = HubLogin::logIn(Alice, passwordOf(Alice), &error);
    QVERIFY2(m_aliceMain, qPrintable(error));
    QCOMPARE(m_hub->account()->getUserName(), Alice);
}

void TestServerCommandsHost::cleanupTestCase()
{
    // Logs out while the server still runs, shuts the hub down before the server stops, and
    // restores the message handler last so that late lines still pass through keepMessage.
    HubLogin::logOut();
    m_aliceMain.reset();
    if (m_hub)
        m_hub->shutdown();
    m_standin.stop();
    qInstallMessageHandler(g_previousHandler);
}

void TestServerCommandsHost::init()
{
    // Hooks such as a refused command, and a batch size lowered by one test, must not carry over
    // into the next; every test starts with a batch of 50.
    m_standin.control().clearHooks();
    m_standin.control().setExchangeBatch(50);
    clearLog();
    QMutexLocker locker(&m_eventMutex);
    m_events.clear();
}

// After loggedOutHostKnowsNobody alice's link is disconnected, so the check keeps a dead link from
// being set as the main connection.
void TestServerCommandsHost::cleanup()
{
    // A test that swapped the main link out puts alice's back.
    if (m_aliceMain->isConnected())
        m_hub->setMainConnection(m_aliceMain);
}

// Finds the user in the server's "accounts" view and opens the stored account with the fixture
// password. Returns null when the user is absent or no entry opens. Tests also use it to see what
// the hub saved to the server.
QSharedPointer<OmbrixAccount> TestServerCommandsHost::storedAccount(const QString& user)
{
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("accounts"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() != user)
            continue;
        QSharedPointer<OmbrixAccount> opened(new OmbrixAccount);
        if (opened->openAccount(entry.toObject().value(QStringLiteral("account")).toString(), passwordOf(user), true))
            return opened;
    }
    return QSharedPointer<OmbrixAccount>();
}

// Asks the link for its challenge, signs it with the account's private key, and returns whether
// the user was verified on that link. It takes any MondrelConnection, so the UDP test uses it too.
bool TestServerCommandsHost::signIn(MondrelConnection* link, const QSharedPointer<OmbrixAccount>& as)
{
    const QByteArray challenge = VServerCommands::GetAuthenticationString(link);
    return VServerCommands::VerifyUser(as->getUserName(),
                                       VCryptography::SignMessageRSASHA(as->getPrivateKey(), challenge), link);
}

// A link of the other user's own to the server, proved by the challenge: it
// speaks for that user without replacing anybody's logged-in link.
QSharedPointer<TcpConnection> TestServerCommandsHost::signedLink(const QSharedPointer<OmbrixAccount>& as)
{
    QSharedPointer<TcpConnection> link(
        new TcpConnection(m_hub->ioService(), m_hub->connectionsThread()->getUdpTower()->getStrand()));
    // Any failure, whether connecting or signing in, gives a null pointer, which every caller
    // checks with QVERIFY.
    if (!link->connectToHost(m_standin.address(), QStringLiteral("2004"), m_standin.serverKey())
        || !signIn(link.data(), as))
        return QSharedPointer<TcpConnection>();
    return link;
}

// Reads the plug-in's log file afresh on each call and keeps only the commandReceived entries,
// each with "id" and "command" fields, in logged order.
QList<QJsonObject> TestServerCommandsHost::pluginCommands() const
{
    return TestPluginLog::calls(m_pluginLog, QStringLiteral("commandReceived"));
}

bool TestServerCommandsHost::pluginGot(const QString& id) const
{
    for (const QJsonObject& entry : pluginCommands()) {
        if (entry.value(QStringLiteral("id")).toString() == id)
            return true;
    }
    return false;
}

// An empty prefix matches every event, so events() returns all of them in the order they were
// raised.
QStringList TestServerCommandsHost::events(const QString& prefix)
{
    QMutexLocker locker(&m_eventMutex);
    QStringList matching;
    for (const QString& event : qAsConst(m_events)) {
        if (event.startsWith(prefix))
            matching << event;
    }
    return matching;
}

// The whole serialized contacts tree; comparing it before and after proves that a refused command
// changed nothing anywhere.
QByteArray TestServerCommandsHost::contactsText() const
{
    return m_hub->account()->getContacts()->SerializeStructure().toUtf8();
}

// Counts the children with section "vcard" under the contact's node. Returns -1 when the contact
// has no node, so a missing contact is told apart from one without a card.
int TestServerCommandsHost::vcardsUnder(const QString& contact) const
{
    const VDataStructurePtr node =
        m_hub->account()->getContacts()->GetStructureByValue(QStringLiteral("section"), contact, false);
    if (!node)
        return -1;
    int cards = 0;
    for (int i = 0; i < node->count(); ++i) {
        if (node->GetStructureByPos(i)->gv(QStringLiteral("section")) == QLatin1String("vcard"))
            ++cards;
    }
    return cards;
}

// Records the server still holds in the user's exchange store; a store whose records were all
// fetched gives an empty list.
QList<MtkConfig> TestServerCommandsHost::storeOf(const QString& user) const
{
    QList<MtkConfig> records;
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("stores"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() != user)
            continue;
        for (const QJsonValue& json : entry.toObject().value(QStringLiteral("records")).toArray())
            records << StandinControl::recordFromJson(json.toObject());
    }
    return records;
}

// Whether the server's "links" view has an entry from "from" to "to"; the follower test watches
// alice's entry to bob disappear and come back.
bool TestServerCommandsHost::serverHasLink(const QString& from, const QString& to) const
{
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("links"))) {
        if (entry.toObject().value(QStringLiteral("from")).toString() == from
            && entry.toObject().value(QStringLiteral("to")).toString() == to)
            return true;
    }
    return false;
}

// Whether any record the server got over a link has this ID.
bool TestServerCommandsHost::serverReceived(const QString& id) const
{
    for (const MtkConfig& r : m_standin.control().records(QStringLiteral("received"))) {
        if (idOf(r) == id)
            return true;
    }
    return false;
}

// Records announced by one thread reach thread B in order: once a plug-in
// record put in afterwards has been delivered, the earlier ones were decided.
void TestServerCommandsHost::settleMailbox()
{
    // A WebLocal:: record is announced to the plug-ins, so its arrival in the plug-in log is the
    // end the test can observe.
    const MtkConfig sentinel = commandRecord(QStringLiteral("WebLocal::settle"));
    m_hub->commandTower()->putInputCommand(sentinel);
    QTRY_VERIFY(pluginGot(idOf(sentinel)));
    // Taken out so the sentinel does not stay in the mailbox and turn up in later checks.
    m_hub->takeInputCommand(idOf(sentinel));
}

// The main link, the hub's slot and thread B keep the order of what the
// server pushed; after them only host jobs can still run.
void TestServerCommandsHost::settleMainLink()
{
    const MtkConfig sentinel = commandRecord(QStringLiteral("WebLocal::settle"));
    QVERIFY(m_standin.control().push(Alice, sentinel));
    QTRY_VERIFY(pluginGot(idOf(sentinel)));
    m_hub->takeInputCommand(idOf(sentinel));
    // The 30 s limit makes the settle fail instead of hanging when a host job never ends.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
}

void TestServerCommandsHost::dispatchByPrefix_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("outcome");

    QTest::newRow("host command") << "Local::userStatusChanged" << int(Handled);
    QTest::newRow("WebLocal:: prefix") << "WebLocal::chat" << int(ToPlugins);
    QTest::newRow("WebLocal:: alone") << "WebLocal::" << int(ToPlugins);
    QTest::newRow("::: in the middle") << "Chat:::message" << int(ToPlugins);
    QTest::newRow("::: alone") << ":::" << int(ToPlugins);
    // "local::" in lower case is not a host prefix, so the ":::" later in the name sends the
    // record to the plug-ins.
    QTest::newRow("::: behind an other-case prefix") << "local::chat:::x" << int(ToPlugins);
    // Local:: is checked first. The name after it is unknown, so the record is dropped even though
    // it contains ":::".
    QTest::newRow("Local:: wins over :::") << "Local::chat:::x" << int(Dropped);
    QTest::newRow("unknown host command") << "Local::NoSuchCommand" << int(Dropped);
    // Host command names match only in their exact case.
    QTest::newRow("host command name in another case") << "Local::userstatuschanged" << int(Dropped);
    QTest::newRow("local:: lower case") << "local::userStatusChanged" << int(Stays);
    QTest::newRow("LOCAL:: upper case") << "LOCAL::userStatusChanged" << int(Stays);
    QTest::newRow("weblocal:: lower case") << "weblocal::chat" << int(Stays);
    QTest::newRow("Weblocal:: mixed case") << "Weblocal::chat" << int(Stays);
    // A prefix counts only at the very start; a leading space makes the record match nothing.
    QTest::newRow("prefix not at the start") << " Local::userStatusChanged" << int(Stays);
    QTest::newRow("two colons") << "Chat::message" << int(Stays);
    QTest::newRow("other name") << "User::bufferedCommand" << int(Stays);
    QTest::newRow("empty name") << "" << int(Stays);
}

void TestServerCommandsHost::dispatchByPrefix()
{
    QFETCH(QString, command);
    QFETCH(int, outcome);

    // With these keys a host command changes carol's status.
    const QByteArray before = m_hub->account()->getContacts()->getSetting(Carol + QStringLiteral("/status"));
    // Picks a status different from the current one, so a handled command visibly changes it: a
    // current 3 becomes 2, and anything else becomes 3.
    const QString status = before == "3" ? QStringLiteral("2") : QStringLiteral("3");
    const MtkConfig r = commandRecord(command, {QStringLiteral("username=") + Carol, QStringLiteral("status=") + status});
    const QString id = idOf(r);
    m_hub->commandTower()->putInputCommand(r);

    switch (outcome) {
    case Handled:
        // The host job both applies the status and takes the record out of the mailbox.
        QTRY_COMPARE(m_hub->account()->getContacts()->getSetting(Carol + QStringLiteral("/status")), status.toUtf8());
        QVERIFY(!m_hub->commandTower()->hasInputCommand(id));
        break;
    case ToPlugins: {
        QTRY_VERIFY(pluginGot(id));
        for (const QJsonObject& entry : pluginCommands()) {
            if (entry.value(QStringLiteral("id")).toString() == id)
                QCOMPARE(entry.value(QStringLiteral("command")).toString(), command);
        }
        // The plug-in fetches it itself.
        QVERIFY(m_hub->commandTower()->hasInputCommand(id));
        break;
    }
    case Stays:
        // A record that stays has no observable effect, so the mailbox is settled before checking
        // that the record is still there.
        SETTLE(settleMailbox());
        QVERIFY(m_hub->commandTower()->hasInputCommand(id));
        break;
    case Dropped:
        // The job takes the record out and logs the unknown name. The pool wait makes sure it did
        // nothing else afterwards before the no-change checks below.
        QTRY_VERIFY(!m_hub->commandTower()->hasInputCommand(id));
        const QStringList dropLine{QStringLiteral("unknown host command"), command};
        QTRY_VERIFY(loggedWith(dropLine));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        break;
    }
    // Only ToPlugins rows may reach the plug-in; every other outcome must leave the plug-in log
    // without this ID.
    if (outcome != ToPlugins)
        QVERIFY(!pluginGot(id));
    if (outcome != Handled) {
        QCOMPARE(m_hub->account()->getContacts()->getSetting(Carol + QStringLiteral("/status")), before);
        QCOMPARE(events(), QStringList());
    }
    // Leaves the mailbox empty for the next row; taking an ID that is no longer there just returns
    // an empty record.
    m_hub->takeInputCommand(id);
}

void TestServerCommandsHost::incompleteHostCommandChangesNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("missing");

    QTest::newRow("vcard update without user") << "Local::vcardupdate" << QStringList() << "username";
    // An empty value is refused just like an absent key, and the drop line names the same key.
    QTest::newRow("vcard update with empty user") << "Local::vcardupdate" << QStringList{"username="} << "username";
    QTest::newRow("status without status") << "Local::userStatusChanged" << QStringList{"username=carol"} << "status";
    QTest::newRow("status with empty status")
        << "Local::userStatusChanged" << QStringList{"username=carol", "status="} << "status";
    QTest::newRow("status without user") << "Local::userStatusChanged" << QStringList{"status=2"} << "username";
    QTest::newRow("tunnel without id") << "Local::InitTunnelConnection" << QStringList{"sender=bob"} << "tunelid";
    QTest::newRow("tunnel without sender") << "Local::InitTunnelConnection" << QStringList{"tunelid=t1"} << "sender";
    QTest::newRow("udp without session") << "Local::InitUdpConnection" << QStringList{"sender=bob"} << "sessionid";
    QTest::newRow("udp without sender") << "Local::InitUdpConnection" << QStringList{"sessionid=s1"} << "sender";
    QTest::newRow("follower removal without user") << "Local::RemoveUserFromFollowers" << QStringList() << "username";
}

void TestServerCommandsHost::incompleteHostCommandChangesNothing()
{
    QFETCH(QString, command);
    QFETCH(QStringList, keys);
    QFETCH(QString, missing);

    const QByteArray contacts = contactsText();
    const QStringList follows = m_hub->account()->getPeopleYouFollow();
    const MtkConfig r = commandRecord(command, keys);
    // Put into the mailbox as a peer's link would, so the refusal is made by a host job.
    m_hub->commandTower()->putInputCommand(r);

    // The record is removed even though it is refused, so it cannot be retried from the mailbox.
    QTRY_VERIFY(!m_hub->commandTower()->hasInputCommand(idOf(r)));
    const QStringList dropLine{command, QStringLiteral("without"), missing, QStringLiteral("dropped")};
    QTRY_VERIFY(loggedWith(dropLine));
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QCOMPARE(contactsText(), contacts);
    QCOMPARE(m_hub->account()->getPeopleYouFollow(), follows);
    QCOMPARE(events(), QStringList());
    const QStringList tunnelLine{QStringLiteral("accepttunnel")};
    const QStringList udpLine{QStringLiteral("acceptudp")};
    // Neither accept path left a line containing these words, so a refused tunnel or UDP request
    // reached no acceptor.
    QVERIFY(!loggedWith(tunnelLine) && !loggedWith(udpLine));
}

// Peers reach the host through the exchange store and the buffered channel,
// and the server or the peer link names the sender it verified.
void TestServerCommandsHost::peerRecordsSpeakOnlyForTheirSender_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QVariant>("sender"); // null: no sender named, as the server's own records
    QTest::addColumn<bool>("accepted");

    QTest::newRow("own vCard") << "Local::vcardupdate" << Bob << QVariant(Bob) << true;
    // The sender is compared without case, so "BOB" is accepted for bob's own card.
    QTest::newRow("own vCard, name in the server's case")
        << "Local::vcardupdate" << Bob << QVariant(QStringLiteral("BOB")) << true;
    QTest::newRow("another user's vCard") << "Local::vcardupdate" << Carol << QVariant(Bob) << false;
    // An empty sender is set but names nobody verified, so the record is refused.
    QTest::newRow("unverified sender") << "Local::vcardupdate" << Bob << QVariant(QString("")) << false;
    QTest::newRow("removal of another user") << "Local::RemoveUserFromFollowers" << Bob << QVariant(Carol) << false;
    QTest::newRow("status from a peer") << "Local::userStatusChanged" << Bob << QVariant(Bob) << false;
    QTest::newRow("log-out from a peer") << "Local::Logout" << Bob << QVariant(Bob) << false;
    QTest::newRow("tunnel from a peer") << "Local::InitTunnelConnection" << Bob << QVariant(Bob) << false;
    QTest::newRow("fetch from a peer") << "Local::ExchangeMessageAvailable" << Bob << QVariant(Bob) << false;
    // With no Ombrix::sender at all, the record counts as the server's own, and a status change
    // about carol is applied.
    QTest::newRow("status from the server") << "Local::userStatusChanged" << Carol << QVariant() << true;
}

void TestServerCommandsHost::peerRecordsSpeakOnlyForTheirSender()
{
    QFETCH(QString, command);
    QFETCH(QString, username);
    QFETCH(QVariant, sender);
    QFETCH(bool, accepted);

    const QByteArray contacts = contactsText();
    const QStringList follows = m_hub->account()->getPeopleYouFollow();
    const QByteArray status = m_hub->account()->getContacts()->getSetting(username + QStringLiteral("/status"));
    // Every row carries each key any of these commands reads, so a refusal comes from the sender
    // rule and never from a missing key. The status flips between 2 and 3 so that an accepted
    // change is visible.
    MtkConfig r = commandRecord(command, {QStringLiteral("username=") + username,
                                   QStringLiteral("status=") + (status == "2" ? "3" : "2"),
                                   QStringLiteral("sender=") + Bob, QStringLiteral("tunelid=t1")});
    // A null QVariant leaves the key unset; an empty string sets it to "", which is a different
    // case.
    if (!sender.isNull())
        r.sv(QStringLiteral("Ombrix::sender"), sender.toString());
    m_hub->commandTower()->putInputCommand(r);

    // An accepted record shows only as its contactEdited event; the row ends there without
    // checking the mailbox.
    if (accepted) {
        const QString edited = QStringLiteral("contactEdited:") + username;
        QTRY_VERIFY(events().contains(edited));
        return;
    }
    QTRY_VERIFY(!m_hub->commandTower()->hasInputCommand(idOf(r)));
    const QStringList dropLine{command, QStringLiteral("dropped")};
    QTRY_VERIFY(loggedWith(dropLine));
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QCOMPARE(contactsText(), contacts);
    QCOMPARE(m_hub->account()->getPeopleYouFollow(), follows);
    QCOMPARE(events(), QStringList());
}

void TestServerCommandsHost::statusChangeFromTheServer_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("status");

    QTest::newRow("contact away") << Carol << "2";
    QTest::newRow("contact off-line") << Carol << "0";
    QTest::newRow("contact busy") << Carol << "3";
    QTest::newRow("not a contact") << Dave << "2";
}

void TestServerCommandsHost::statusChangeFromTheServer()
{
    QFETCH(QString, user);
    QFETCH(QString, status);

    // Whether the user is alice's contact decides the expectation: a contact's status is written,
    // while dave's is ignored.
    const bool contact = m_hub->isKnownUser(user);
    const QByteArray contacts = contactsText();
    QVERIFY(m_standin.control().push(
        Alice, commandRecord(QStringLiteral("Local::userStatusChanged"),
                      {QStringLiteral("username=") + user, QStringLiteral("status=") + status})));
    if (contact) {
        QTRY_COMPARE(m_hub->account()->getContacts()->getSetting(user + QStringLiteral("/status")), status.toUtf8());
        QTRY_COMPARE(events(), QStringList{QStringLiteral("contactEdited:") + user});
        return;
    }
    // Nothing changes for a non-contact, so the main link is settled before the whole tree is
    // compared.
    SETTLE(settleMainLink());
    QCOMPARE(contactsText(), contacts);
    QCOMPARE(events(), QStringList());
}

void TestServerCommandsHost::vcardUpdateLeavesOneFreshCard()
{
    QCOMPARE(vcardsUnder(Bob), 1);
    const VDataStructurePtr card = VDataStructure::create();
    card->sv(QStringLiteral("fullName"), QStringLiteral("Robert Brå"));
    card->sv(QStringLiteral("city"), QStringLiteral("Trondheim"));
    // Bob's own signed link stores his new card on the server; alice's hub only learns of it
    // through the notices pushed below.
    const QSharedPointer<TcpConnection> bobLink = signedLink(m_bob);
    QVERIFY(bobLink);
    QVERIFY(VServerCommands::updateVCard(card->SerializeStructure(), bobLink));
    bobLink->disconnectFromHost();

    // Several notices at once: their jobs run side by side on the same contact.
    const int notices = 3;
    for (int i = 0; i < notices; ++i) {
        QVERIFY(m_standin.control().push(
            Alice, commandRecord(QStringLiteral("Local::vcardupdate"), {QStringLiteral("username=") + Bob})));
    }
    QStringList edited;
    for (int i = 0; i < notices; ++i)
        edited << QStringLiteral("contactEdited:") + Bob;
    // Each notice gives exactly one contactEdited event, from its own job.
    QTRY_COMPARE(events(), edited);
    SETTLE(settleMainLink());

    const VDataStructurePtr contacts = m_hub->account()->getContacts();
    // Even with jobs running side by side, bob keeps one card. Its new values sit both under vcard
    // and on bob's node itself.
    QCOMPARE(vcardsUnder(Bob), 1);
    QCOMPARE(QString::fromUtf8(contacts->getSetting(Bob + QStringLiteral("/vcard/fullName"))), QStringLiteral("Robert Brå"));
    QCOMPARE(QString::fromUtf8(contacts->getSetting(Bob + QStringLiteral("/fullName"))), QStringLiteral("Robert Brå"));
    QCOMPARE(contacts->getSetting(Bob + QStringLiteral("/city")), QByteArray("Trondheim"));
    // Saved at once, to the server as well.
    QTRY_VERIFY([this] {
        const QSharedPointer<OmbrixAccount> saved = storedAccount(Alice);
        return saved && saved->getContacts()->getSetting(Bob + QStringLiteral("/city")) == "Trondheim";
    }());
}

void TestServerCommandsHost::logoutFromTheServer()
{
    QVERIFY(m_standin.control().push(Alice, commandRecord(QStringLiteral("Local::Logout"))));
    QTRY_COMPARE(events(), QStringList{QStringLiteral("logout")});
}

// Bob no longer lets alice follow him: his client sends the command through
// the server's exchange store, which names him as its sender.
void TestServerCommandsHost::followerRemovalThroughTheExchangeStore()
{
    // The follow model is loaded first, so its row count can be seen to fall from 1 to 0.
    CYouFollow* model = m_hub->dataModels()->youFollow();
    model->load();
    QTRY_COMPARE(model->rowCount(), 1);
    QVERIFY(m_hub->account()->getPeopleYouFollow().contains(Bob));
    QVERIFY(serverHasLink(Alice, Bob));

    const MtkConfig removal =
        commandRecord(QStringLiteral("Local::RemoveUserFromFollowers"), {QStringLiteral("username=") + Bob});
    // Sent with bob's account, so the server names bob as sender and the removal is about the
    // sender himself, which is allowed.
    QVERIFY(VServerCommands::sendExchangeCommand(Alice, removal, m_bob));

    QTRY_VERIFY(!m_hub->account()->getPeopleYouFollow().contains(Bob));
    QTRY_VERIFY(!serverHasLink(Alice, Bob));
    QTRY_COMPARE(model->rowCount(), 0);
    QTRY_VERIFY([this] {
        const QSharedPointer<OmbrixAccount> saved = storedAccount(Alice);
        return saved && !saved->getPeopleYouFollow().contains(Bob);
    }());
    // The removal was fetched from the exchange store and consumed, so nothing of it is left
    // there.
    QVERIFY(storeOf(Alice).isEmpty());

    // Alice follows bob again for the tests after this one.
    m_hub->account()->followUser(Bob);
    // Recreates the server's link entry that serverHasLink checks, restoring the fixture's follow
    // for the tests that come after.
    VServerCommands::ConnectToUser(Bob, Alice);
    QTRY_VERIFY(serverHasLink(Alice, Bob));
}

void TestServerCommandsHost::tunnelRequestIsAccepted()
{
    // Closes links left by earlier tests, so the active-connection check below can only be
    // satisfied by the new tunnel.
    const QSharedPointer<ConnectionsThread> pool = m_hub->connectionsThread();
    pool->closeAllConnections();
    QTRY_VERIFY(!m_hub->hasActiveConnection(Bob, false));

    // Bob's side opens a tunnel through the server; the server asks alice to join it.
    const QSharedPointer<TcpConnection> bobLink = signedLink(m_bob);
    QVERIFY(bobLink);
    // Run on another thread, so the test thread stays free to spin the event loop inside
    // QTRY_VERIFY_WITH_TIMEOUT while the tunnel is being set up.
    QFuture<bool> opened = QtConcurrent::run([bobLink] {
        return VServerCommands::InitTunnelConnection(Bob, Alice, bobLink);
    });
    QTRY_VERIFY_WITH_TIMEOUT(opened.isFinished(), 30000);
    QVERIFY(opened.result());
    QTRY_VERIFY(m_hub->hasActiveConnection(Bob, false));

    // What bob sends for plug-ins over it reaches them, named as his.
    const MtkConfig note = commandRecord(QStringLiteral("Chat:::through the tunnel"));
    bobLink->pushCommand(note);
    QTRY_VERIFY(pluginGot(idOf(note)));
    // Taking the record also removes it from the mailbox, so it cannot leak into later plug-in
    // checks.
    QCOMPARE(m_hub->takeInputCommand(idOf(note)).gv(QStringLiteral("Ombrix::sender")), Bob);

    bobLink->disconnectFromHost();
    // Closing both ends leaves no link to bob for the next test, which checks for that before it
    // starts.
    pool->closeAllConnections();
    QTRY_VERIFY(!m_hub->hasActiveConnection(Bob, false));
}

void TestServerCommandsHost::udpRequestIsAccepted()
{
    const QSharedPointer<ConnectionsThread> pool = m_hub->connectionsThread();
    pool->closeAllConnections();
    QTRY_VERIFY(!m_hub->hasActiveConnection(Bob, false));

    // Bob's side meets alice at her server; the server asks alice to join.
    const QSharedPointer<UdpConnection> bobLink(
        new UdpConnection(m_hub->ioService(), pool->getUdpTower()->getStrand()));
    // Bob's keys belong to his end of the UDP link; alice's public key is given to connectToHost
    // separately.
    bobLink->setKeys(m_bob->getPrivateKey(), m_bob->getPublicKey());
    // A fresh session id for each run, passed to connectToHost below.
    const QString session = QUuid::createUuid().toString();
    const QString server = VUtilities::getUserIp(Alice);
    const QByteArray aliceKey = m_hub->account()->getPublicKey();
    // Run on another thread for the same reason as the tunnel call: QTRY must keep the test
    // thread's event loop running.
    QFuture<bool> opened = QtConcurrent::run([bobLink, session, server, aliceKey] {
        return bobLink->connectToHost(session, server, Bob, Alice, aliceKey, false);
    });
    QTRY_VERIFY_WITH_TIMEOUT(opened.isFinished(), 30000);
    QVERIFY(opened.result());

    // The meeting point takes bob's name on its word: the link is his only
    // once he has signed alice's challenge.
    QVERIFY(signIn(bobLink.data(), m_bob));
    QTRY_VERIFY(m_hub->hasActiveConnection(Bob, false));

    bobLink->disconnectFromHost();
    pool->closeAllConnections();
    QTRY_VERIFY(!m_hub->hasActiveConnection(Bob, false));
}

void TestServerCommandsHost::waitingExchangeCommandsAreFetchedAfterTheTrigger()
{
    // Three records wait, two handed out per fetch: two fetches bring them,
    // a third finds the store empty.
    const QList<MtkConfig> waiting{commandRecord(QStringLiteral("Chat:::one")), commandRecord(QStringLiteral("WebLocal::two")),
                                   commandRecord(QStringLiteral("Chat:::three"))};
    for (const MtkConfig& r : waiting)
        QVERIFY(m_standin.control().storeExchange(Alice, r));
    // Lowered only after the records are stored; init restores 50 for the next test.
    m_standin.control().setExchangeBatch(2);
    // Nothing arrives before the trigger: storing a record alone announces nothing.
    QVERIFY(!pluginGot(idOf(waiting.first())));

    QVERIFY(m_standin.control().push(Alice, commandRecord(QStringLiteral("Local::ExchangeMessageAvailable"))));
    // Each of the three fetches raises 100 and then 0 for alice, including the last fetch that
    // finds the store empty.
    const QStringList progress{"download:alice:100", "download:alice:0", "download:alice:100",
                               "download:alice:0",   "download:alice:100", "download:alice:0"};
    QTRY_COMPARE(events(QStringLiteral("download:")), progress);

    QStringList arrived;
    // Collected in plug-in log order, so the comparison also checks that the records arrived in
    // the order they were stored.
    for (const QJsonObject& entry : pluginCommands()) {
        for (const MtkConfig& r : waiting) {
            if (entry.value(QStringLiteral("id")).toString() == idOf(r))
                arrived << entry.value(QStringLiteral("command")).toString();
        }
    }
    QCOMPARE(arrived, (QStringList{"Chat:::one", "WebLocal::two", "Chat:::three"}));
    QVERIFY(storeOf(Alice).isEmpty());
    // Each fetched record still sits in the mailbox with its command until it is taken here.
    for (const MtkConfig& r : waiting)
        QCOMPARE(m_hub->takeInputCommand(idOf(r)).gv(QStringLiteral("command")), r.gv(QStringLiteral("command")));
}

void TestServerCommandsHost::refusedFetchWaitsForTheNextTrigger()
{
    const MtkConfig waiting = commandRecord(QStringLiteral("Chat:::later"));
    QVERIFY(m_standin.control().storeExchange(Alice, waiting));
    // The test relies on this refusal hitting only the first fetch's authentication: the second
    // trigger below must succeed within the same test.
    m_standin.control().refuse(QStringLiteral("User::AuthenticateUser"));

    QVERIFY(m_standin.control().push(Alice, commandRecord(QStringLiteral("Local::ExchangeMessageAvailable"))));
    // A refused fetch raises no event, so the main link is settled before the checks.
    SETTLE(settleMainLink());
    QVERIFY(!pluginGot(idOf(waiting)));
    // The record stays in the store, waiting for the next trigger.
    QCOMPARE(storeOf(Alice).size(), 1);
    QCOMPARE(events(QStringLiteral("download:")), QStringList());

    QVERIFY(m_standin.control().push(Alice, commandRecord(QStringLiteral("Local::ExchangeMessageAvailable"))));
    QTRY_VERIFY(pluginGot(idOf(waiting)));
    QTRY_VERIFY(storeOf(Alice).isEmpty());
    m_hub->takeInputCommand(idOf(waiting));
}

void TestServerCommandsHost::isKnownUser_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("known");

    QTest::newRow("own name") << Alice << true;
    // Names are compared case-sensitively, except the web user, which is known in any case.
    QTest::newRow("own name in another case") << "Alice" << false;
    QTest::newRow("contact") << Bob << true;
    QTest::newRow("contact in another case") << "BOB" << false;
    QTest::newRow("web user") << "webuser" << true;
    QTest::newRow("web user in any case") << "WebUser" << true;
    QTest::newRow("stranger") << Dave << false;
    // An empty name is never known, even while logged in.
    QTest::newRow("empty name") << "" << false;
}

void TestServerCommandsHost::isKnownUser()
{
    QFETCH(QString, user);
    QFETCH(bool, known);
    QCOMPARE(m_hub->isKnownUser(user), known);
}

void TestServerCommandsHost::pushMainServerCommandNeedsAConnectedLink_data()
{
    QTest::addColumn<int>("link"); // 0 alice's, 1 none, 2 one that never connected
    QTest::newRow("connected") << 0;
    QTest::newRow("no main link") << 1;
    QTest::newRow("main link not connected") << 2;
}

void TestServerCommandsHost::pushMainServerCommandNeedsAConnectedLink()
{
    QFETCH(int, link);

    const MtkConfig first = commandRecord(QStringLiteral("Notes:::save"));
    if (link == 1) {
        // No main link at all.
        m_hub->setMainConnection(QSharedPointer<TcpConnection>());
    } else if (link == 2) {
        // A link that was created but never connected.
        m_hub->setMainConnection(QSharedPointer<TcpConnection>(
            new TcpConnection(m_hub->ioService(), m_hub->connectionsThread()->getUdpTower()->getStrand())));
    }
    m_hub->pushMainServerCommand(first);
    if (link == 0) {
        QTRY_VERIFY(serverReceived(idOf(first)));
        return;
    }
    // Dropped, not held back: a record sent once the link is back overtakes nothing.
    m_hub->setMainConnection(m_aliceMain);
    const MtkConfig second = commandRecord(QStringLiteral("Notes:::save"));
    m_hub->pushMainServerCommand(second);
    QTRY_VERIFY(serverReceived(idOf(second)));
    QVERIFY(!serverReceived(idOf(first)));
}

void TestServerCommandsHost::takeInputCommand()
{
    // An unknown ID gives an empty record, not an error.
    QCOMPARE(m_hub->takeInputCommand(QStringLiteral("{no-such-id}")).size(), 0);

    const MtkConfig r = commandRecord(QStringLiteral("Other::record"), {QStringLiteral("text=kept")});
    m_hub->commandTower()->putInputCommand(r);
    const MtkConfig taken = m_hub->takeInputCommand(idOf(r));
    QCOMPARE(taken.gv(QStringLiteral("text")), QStringLiteral("kept"));
    // Taking removes the record, so a second take by the same ID is empty.
    QCOMPARE(m_hub->takeInputCommand(idOf(r)).size(), 0);
}

void TestServerCommandsHost::sendCommandMarksBinaryAndQueuesForThePool()
{
    // Taken out where it is announced, before the pool's queued slot could send it.
    MtkConfig queued;
    QString receiver;
    bool kind = false;
    QString connectionId;
    IOCommandsTower* tower = m_hub->commandTower();
    // The direct connection runs the lambda inside sendCommand's emit, before control returns, so
    // the record is taken out before any queued slot can send it.
    const QMetaObject::Connection taker = connect(
        tower, &IOCommandsTower::signalOutputCommandReceived, this,
        [&](QString id, QString to, bool k, QString connection) {
            queued = tower->takeOutputCommand(id);
            receiver = to;
            kind = k;
            connectionId = connection;
        },
        Qt::DirectConnection);
    // To nobody the service knows, so the pool, told as well, makes no link.
    const QString nobody = QStringLiteral("nobody");
    const MtkConfig r = commandRecord(QStringLiteral("Chat:::hello"), {QStringLiteral("text=hi")});
    // true is the kind passed along with the record; sendCommand also marks the record with
    // binary=true.
    m_hub->sendCommand(r, nobody, true, QStringLiteral("{connection}"));
    // Disconnected at once, so later output records reach the pool as usual.
    disconnect(taker);

    QCOMPARE(idOf(queued), idOf(r));
    QCOMPARE(queued.gv(QStringLiteral("binary")), QStringLiteral("true"));
    QCOMPARE(queued.gv(QStringLiteral("text")), QStringLiteral("hi"));
    QCOMPARE(receiver, nobody);
    QVERIFY(kind);
    QCOMPARE(connectionId, QStringLiteral("{connection}"));
}

void TestServerCommandsHost::accountSettingsPathsAndHandles()
{
    // Stored byte for byte under activityhandlers/<name> in the account's settings.
    m_hub->setActivityHandler(QStringLiteral("chat"), QByteArray("\x89PNG picture", 12));
    QCOMPARE(m_hub->account()->getSetting(QStringLiteral("activityhandlers/chat")), QByteArray("\x89PNG picture", 12));

    // A per-user folder under pluginsstorage, inside the XDG_DATA_HOME that main set, and already
    // created when the call returns.
    const QString path = m_hub->getPluginStoragePath(QStringLiteral("notes"));
    QCOMPARE(path, PSettings::GetStoragePath(QStringLiteral("/pluginsstorage/alice/notes")));
    QVERIFY(path.startsWith(QString::fromUtf8(qgetenv("XDG_DATA_HOME"))));
    QVERIFY(QDir(path).exists());

    // What a plug-in reaches through the host: the logged-in account, a main
    // link the server answers on, the dispatcher the window hears, and one
    // tree shared with the hub.
    IVHost* host = m_hub;
    QCOMPARE(host->getAccount()->getUserName(), Alice);
    const QSharedPointer<TcpConnection> main = host->getMainServerConnection();
    QVERIFY(main);
    QVERIFY(VServerCommands::Ping(main));
    // Reaches the same dispatcher the test listens on, so the event is recorded before the next
    // line runs.
    host->getSignalDispatcher()->contactEdited(Carol);
    QCOMPARE(events(), QStringList{QStringLiteral("contactEdited:") + Carol});
    host->getDataStructure()->setSetting(QStringLiteral("plugin/mark"), "1", true);
    QCOMPARE(m_hub->dataStructure()->getSetting(QStringLiteral("plugin/mark")), QByteArray("1"));
    // Removes the whole "plugin" node, so the mark does not stay in the shared tree for later
    // tests.
    m_hub->dataStructure()->DeleteStructure(m_hub->dataStructure()->getSettingStructure(QStringLiteral("plugin")));
    QVERIFY(host->getEmptyList().isEmpty());
    // No page is shown in this test.
    QVERIFY(!host->getPageRootObject());

    // Counted relative to what was already queued. The queue is cleared afterwards, so the record
    // is never sent to bob.
    const int waiting = m_hub->exchangeQueue()->count();
    QVERIFY(m_hub->addExchangeCommand(commandRecord(QStringLiteral("Chat:::later")), Bob));
    QCOMPARE(m_hub->exchangeQueue()->count(), waiting + 1);
    m_hub->exchangeQueue()->clear();
}

void TestServerCommandsHost::dispatcherForwards_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("event");

    QTest::newRow("activity notification") << int(Notification) << "notification:bob is typing";
    QTest::newRow("user view") << int(SwitchView) << "switch:bob:profile:true";
    QTest::newRow("upload progress") << int(Upload) << "upload:bob:40";
    QTest::newRow("download progress") << int(Download) << "download:bob:60";
    QTest::newRow("activity button") << int(ActivityButton) << "activityButton";
}

void TestServerCommandsHost::dispatcherForwards()
{
    QFETCH(int, operation);
    QFETCH(QString, event);

    IVHost* host = m_hub;
    switch (operation) {
    case Notification:
        host->displayActivityNotification(QStringLiteral("bob is typing"));
        break;
    case SwitchView:
        // Only the "page" value of the argument map shows in the recorded event.
        host->switchUserView(Bob, {{QStringLiteral("page"), QStringLiteral("profile")}}, true);
        break;
    case Upload:
        host->setUserUploadProgress(Bob, 40);
        break;
    case Download:
        host->setUserDownloadProgress(Bob, 60);
        break;
    case ActivityButton:
        host->setActivityButtonText();
        break;
    }
    QCOMPARE(events(), QStringList{event});
}

void TestServerCommandsHost::setUserActivity_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("raised");

    // A contact gets "1" or "0" under activities and the matching button signal; dave is not a
    // contact, so nothing is stored or raised.
    QTest::newRow("contact on") << Bob << true << QByteArray("1") << QStringList{"activityButton"};
    QTest::newRow("contact off") << Bob << false << QByteArray("0") << QStringList{"clearActivityButton"};
    QTest::newRow("not a contact") << Dave << true << QByteArray() << QStringList();
}

void TestServerCommandsHost::setUserActivity()
{
    QFETCH(QString, user);
    QFETCH(bool, on);
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, raised);

    const QByteArray before = contactsText();
    m_hub->setUserActivity(user, QStringLiteral("chat"), on);
    QCOMPARE(m_hub->account()->getContacts()->getSetting(user + QStringLiteral("/activities/chat")), stored);
    QCOMPARE(events(), raised);
    // For a non-contact the whole tree is compared, so no node was created for dave either.
    if (stored.isEmpty())
        QCOMPARE(contactsText(), before);
}

void TestServerCommandsHost::connectionQueriesForUnknownLinks()
{
    QVERIFY(!m_hub->isConnectionActive(QStringLiteral("{no-such-link}")));
    // An unknown link reports 1000000 as its idle time rather than an error.
    QCOMPARE(m_hub->getConnectionIdleTime(QStringLiteral("{no-such-link}")), 1000000);
    QVERIFY(!m_hub->hasActiveConnection(Dave, false));
    QVERIFY(!m_hub->hasActiveConnection(Dave, true));
    // Dave is off-line: no link can be had.
    QCOMPARE(m_hub->createConnection(Dave, false), QString());
}

// Logged out, the hub's account is empty: its empty name must not make an
// empty sender (a link nobody proved) known.
void TestServerCommandsHost::loggedOutHostKnowsNobody()
{
    HubLogin::logOut();
    QVERIFY(m_hub->account()->getUserName().isEmpty());
    QVERIFY(!m_hub->isKnownUser(QString()));
    QVERIFY(!m_hub->isKnownUser(Alice));
    QVERIFY(!m_hub->isKnownUser(Bob));
    // The web user stays known after logout, in any case.
    QVERIFY(m_hub->isKnownUser(QStringLiteral("WebUser")));
    QVERIFY(m_hub->getMainServerConnection().isNull());
    // Logging out disconnected the main link alice logged in with, so cleanup leaves it alone from
    // here on.
    QVERIFY(!m_aliceMain->isConnected());
}

// The data folders are this run's own before anything reads them.
int main(int argc, char** argv)
{
    // By default QTemporaryDir removes itself and everything in it when main returns.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Set before QApplication is created, so every storage path, including those from PSettings,
    // resolves inside the temporary folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    // Must stay alive until qExec has returned, because the accounts sign and verify through QCA
    // during the tests.
    QCA::Initializer qca;
    TestServerCommandsHost test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servercommands_host.moc"
