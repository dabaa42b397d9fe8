// The command layer on an environment of its own, without the hub: its own
// input mailbox, event hub, account and plug-in, and the pool's and the
// account's services recorded where the hub would act on them.

#include "commandrecord.h"
#include "iocommandstower.h"
#include "isolatedtestmain.h"
#include "nullplugin.h"
#include "ombrixaccount.h"
#include "servercommands.h"
#include "tcpconnection.h"
#include "vsignalsdispatcher.h"

#include <QApplication>
#include <QMutex>
#include <QThreadPool>
#include <QtTest>

namespace {

// Builds ServerCommands from an Environment of callbacks instead of a running hub. The plug-in
// list, account, server link, tunnel and UDP acceptors are lambdas that only record what they were
// asked, and dispatcher signals are recorded through direct connections. hostCommandTable hands
// one record per row straight to handleLocalCommand and compares the recorded events; a dropped
// command must log a line naming its reason. The mailbox test instead puts records into
// IOCommandsTower, whose announcement reaches slotCommandReceived, and checks which records are
// taken out and which stay for the plug-in. initTestCase wires everything once, and init gives
// each test a fresh account.
const QString Carol = QStringLiteral("carol");

// Records each commandReceived call as "id command" and never takes the record out of the mailbox,
// so the test can see that plug-in records stay there.
class CommandsPlugin : public QObject, public NullPlugin
{
    Q_OBJECT
    Q_INTERFACES(IVPlugin)

public:
    void commandReceived(QString id, QString command) override
    {
        // Locked so that received() on the test thread reads a consistent list while calls may
        // arrive on another thread.
        QMutexLocker locker(&m_mutex);
        m_received << id + QLatin1Char(' ') + command;
    }

    QStringList received()
    {
        QMutexLocker locker(&m_mutex);
        return m_received;
    }

private:
    QMutex m_mutex;
    QStringList m_received;
};

} // namespace

class TestServerCommandsEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void hostCommandTable_data();
    void hostCommandTable();
    void mailboxRecordsReachTheirHandlerOrThePlugins();

private:
    void note(const QString& event);
    QStringList events();

    IOCommandsTower m_mailbox;
    VSignalsDispatcher m_dispatcher;
    CommandsPlugin m_plugin;
    // Replaced in init; the environment's account lambda reads this member at call time, so each
    // test sees the account init made for it.
    QSharedPointer<OmbrixAccount> m_account;
    // Created in initTestCase after the environment is filled. It is destroyed in cleanupTestCase
    // only after the global pool is idle, because host commands from the mailbox run as pool jobs.
    std::unique_ptr<ServerCommands> m_commands;
    // Guards m_events, which direct-connected slots and environment lambdas append to from
    // whichever thread raises them.
    QMutex m_eventMutex;
    QStringList m_events;
};

void TestServerCommandsEnvironment::note(const QString& event)
{
    QMutexLocker locker(&m_eventMutex);
    m_events << event;
}

QStringList TestServerCommandsEnvironment::events()
{
    QMutexLocker locker(&m_eventMutex);
    return m_events;
}

void TestServerCommandsEnvironment::initTestCase()
{
    // Direct connections record an event on the emitting thread before emit returns; a queued
    // connection would leave events() empty at the QCOMPARE right after handleLocalCommand.
    connect(&m_dispatcher, &VSignalsDispatcher::signalContactEdited, this,
            [this](QString user) { note(QStringLiteral("contactEdited:") + user); }, Qt::DirectConnection);
    connect(&m_dispatcher, &VSignalsDispatcher::signalLogout, this, [this] { note(QStringLiteral("logout")); },
            Qt::DirectConnection);

    ServerCommands::Environment environment;
    environment.inputMailbox = &m_mailbox;
    environment.dispatcher = &m_dispatcher;
    // Every announcement of a plug-in record goes through this list, which always holds the one
    // recording plug-in.
    environment.plugins = [this] { return QList<QObject*>{&m_plugin}; };
    environment.account = [this] { return m_account; };
    // No pool runs here: the fetch asks for its link and finds none.
    environment.newServerLink = [this] {
        note(QStringLiteral("serverLink"));
        // A null link ends the fetch after it has asked, so the fetch row expects only this one
        // event.
        return QSharedPointer<TcpConnection>();
    };
    environment.acceptTunnel = [this](const QString& tunnelId, const QString& sender) {
        // Arguments are recorded in the order tunnelId, sender, so "tunnel:t1:bob" checks that
        // both were passed through unswapped.
        note(QStringLiteral("tunnel:%1:%2").arg(tunnelId, sender));
    };
    environment.acceptUdp = [this](const QString& sender, const QString& sessionId) {
        // Recorded as sender, then session, for example "udp:bob:s1".
        note(QStringLiteral("udp:%1:%2").arg(sender, sessionId));
    };
    // The environment is copied into ServerCommands before the mailbox is connected, so no record
    // can reach a half-built object.
    m_commands.reset(new ServerCommands(environment));
    // Each record put into m_mailbox is announced to this slot, which decides between starting a
    // host job and announcing the record to the plug-ins.
    connect(&m_mailbox, &IOCommandsTower::signalInputCommandReceived, m_commands.get(),
            &ServerCommands::slotCommandReceived);
}

void TestServerCommandsEnvironment::cleanupTestCase()
{
    // Host jobs may still run on the global pool and use m_commands; waiting up to 30 s before the
    // reset keeps them from outliving it.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    m_commands.reset();
}

void TestServerCommandsEnvironment::init()
{
    // A fresh account per test keeps one row's status change from leaking into the next. Carol
    // starts with status 1, so the status row's change to 2 is visible.
    m_account.reset(new OmbrixAccount);
    m_account->setUserName(QStringLiteral("alice"));
    m_account->getContacts()->setSetting(Carol + QStringLiteral("/status"), "1", true);
    QMutexLocker locker(&m_eventMutex);
    m_events.clear();
}

// Each row: a host command as it arrives, what the environment saw, and the
// log line that says why nothing happened.
void TestServerCommandsEnvironment::hostCommandTable_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("seen");
    // An empty "dropped" value means the row expects the command to act; otherwise it holds the
    // reason text the drop line must contain.
    QTest::addColumn<QString>("dropped");

    QTest::newRow("status of a contact") << "Local::userStatusChanged" << QStringList{"username=carol", "status=2"}
                                         << QStringList{"contactEdited:carol"} << QString();
    QTest::newRow("tunnel") << "Local::InitTunnelConnection" << QStringList{"sender=bob", "tunelid=t1"}
                            << QStringList{"tunnel:t1:bob"} << QString();
    QTest::newRow("udp") << "Local::InitUdpConnection" << QStringList{"sender=bob", "sessionid=s1"}
                         << QStringList{"udp:bob:s1"} << QString();
    QTest::newRow("log-out") << "Local::Logout" << QStringList() << QStringList{"logout"} << QString();
    QTest::newRow("fetch") << "Local::ExchangeMessageAvailable" << QStringList() << QStringList{"serverLink"}
                           << QString();
    // With sessionid missing, the UDP acceptor must not be called at all, so "seen" is empty.
    QTest::newRow("udp without session") << "Local::InitUdpConnection" << QStringList{"sender=bob"} << QStringList()
                                         << "without \"sessionid\"";
    QTest::newRow("unknown") << "Local::Unknown" << QStringList() << QStringList() << "unknown host command";
    // All tunnel keys are present, but Ombrix::sender marks the record as coming from a peer, and
    // only the refusal may happen.
    QTest::newRow("tunnel from a peer")
        << "Local::InitTunnelConnection" << QStringList{"sender=bob", "tunelid=t1", "Ombrix::sender=bob"}
        << QStringList() << "from the peer \"bob\"";
    // The record is about carol while the verified sender is bob, so the removal is refused.
    QTest::newRow("follower removal about another user")
        << "Local::RemoveUserFromFollowers" << QStringList{"username=carol", "Ombrix::sender=bob"} << QStringList()
        << "about another user";
}

void TestServerCommandsEnvironment::hostCommandTable()
{
    QFETCH(QString, command);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, seen);
    QFETCH(QString, dropped);

    // A drop that does not say so, or says another reason, fails the test.
    if (!dropped.isEmpty()) {
        // Both lookaheads must match somewhere in one line ending " - dropped", in either order.
        // For example, the "unknown" row matches a line naming "Local::Unknown" and "unknown host
        // command". escape() keeps colons and quotes literal.
        const QString line = QStringLiteral("^(?=.*%1)(?=.*%2).* - dropped$")
                                 .arg(QRegularExpression::escape(command), QRegularExpression::escape(dropped));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(line));
    }
    // Called directly on the test thread, so every effect that goes through the environment is
    // already recorded when events() is read.
    m_commands->handleLocalCommand(commandRecord(command, keys));

    QCOMPARE(events(), seen);
    // Only the status row writes into the account, turning carol's status from init's 1 into 2.
    if (command == QLatin1String("Local::userStatusChanged"))
        QCOMPARE(m_account->getContacts()->getSetting(Carol + QStringLiteral("/status")), QByteArray("2"));
}

// Host commands run as pool jobs that take their record out of the mailbox;
// plug-in records are only announced, and the plug-in takes them itself.
void TestServerCommandsEnvironment::mailboxRecordsReachTheirHandlerOrThePlugins()
{
    // Each commandRecord gets its own ID, which is the key the mailbox is searched by below.
    const MtkConfig logout = commandRecord(QStringLiteral("Local::Logout"));
    const MtkConfig chat = commandRecord(QStringLiteral("Chat:::hello"));
    const MtkConfig other = commandRecord(QStringLiteral("Other::record"));
    for (const MtkConfig& r : {logout, chat, other})
        m_mailbox.putInputCommand(r);

    // QTRY is needed because the logout runs as a pool job after the announcement. It must be the
    // only event, so neither of the other two records started a host command.
    QTRY_COMPARE(events(), QStringList{QStringLiteral("logout")});
    QVERIFY(!m_mailbox.hasInputCommand(logout.gv(QStringLiteral("ID"))));
    // Only the ":::" record is announced to the plug-in; "Other::record" matches neither prefix
    // and reaches nobody.
    QCOMPARE(m_plugin.received(), QStringList{chat.gv(QStringLiteral("ID")) + QStringLiteral(" Chat:::hello")});
    QVERIFY(m_mailbox.hasInputCommand(chat.gv(QStringLiteral("ID"))));
    // Nobody consumes the unmatched record, so it stays in the mailbox, just like the plug-in
    // record that is announced but not taken.
    QVERIFY(m_mailbox.hasInputCommand(other.gv(QStringLiteral("ID"))));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestServerCommandsEnvironment, QApplication)

#include "tst_servercommands_environment.moc"
