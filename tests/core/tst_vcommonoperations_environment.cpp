// The common operations on an environment of their own, without the hub: an
// account of the test's, its own event hub and save flag, a link of its own
// logged in to the stand-in, and the exchange queue recorded.

#include "ioservicethread.h"
#include "isolatedtestmain.h"
#include "ombrixaccount.h"
#include "standincontrol.h"
#include "tcpconnection.h"
#include "vcommonoperations.h"
#include "vdatastructure.h"
#include "vservercommands.h"
#include "vsignalsdispatcher.h"

#include <boost/asio/io_context_strand.hpp>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

const QString Alice = QStringLiteral("alice");
const QString Password = QStringLiteral("alice-pw");

// The saved account file inside alice's storage folder.
QString accountFile()
{
    return VCommonOperations::userStorageFolder(Alice) + QStringLiteral("/account.acc");
}

} // namespace

class TestVCommonOperationsEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void statusReachesTheEnvironmentAndTheServer();
    void saveWaitsForTheSaveFlag();
    void ownVCardIsAnnouncedToFollowers();

private:
    QJsonObject shown(const QString& what, const QString& nameKey);

    StandinProcess m_standin;
    // The link is built on this thread's context and the strand below, so cleanupTestCase releases
    // it before these two.
    std::unique_ptr<IoServiceThread> m_io;
    std::unique_ptr<boost::asio::io_context::strand> m_strand;
    QSharedPointer<TcpConnection> m_link;
    QSharedPointer<OmbrixAccount> m_account;
    VSignalsDispatcher m_dispatcher;
    // The save flag; tryBeginSave sets it only when it is false, and endSave clears it.
    std::atomic<bool> m_saving{false};
    QMutex m_queuedMutex;
    // Records each sendThroughExchange call; the callback, init and the check all lock
    // m_queuedMutex before touching it.
    QList<QPair<QString, MtkConfig>> m_queued; // receiver, record
};

// Returns the first entry of the server's list what whose nameKey field is alice, or an empty
// object when there is none, which makes the later checks read 0 or empty values.
QJsonObject TestVCommonOperationsEnvironment::shown(const QString& what, const QString& nameKey)
{
    for (const QJsonValue& entry : m_standin.control().show(what)) {
        if (entry.toObject().value(nameKey).toString() == Alice)
            return entry.toObject();
    }
    return QJsonObject();
}

void TestVCommonOperationsEnvironment::initTestCase()
{
    // Bob follows alice, carol has her as a contact, dave neither.
    QJsonObject bob = StandinProcess::user(QStringLiteral("bob"), QStringLiteral("bob-pw"));
    // bob follows alice and carol has her as a contact, so both must get her vCard; dave has
    // neither and must not.
    bob.insert(QStringLiteral("follows"), QJsonArray{QJsonObject{{QStringLiteral("name"), Alice}}});
    QJsonObject carol = StandinProcess::user(QStringLiteral("carol"), QStringLiteral("carol-pw"));
    carol.insert(QStringLiteral("contacts"), QJsonArray{Alice});
    const QJsonObject fixture{{QStringLiteral("users"),
                               QJsonArray{StandinProcess::user(Alice, Password), bob, carol,
                                          StandinProcess::user(QStringLiteral("dave"), QStringLiteral("dave-pw"))}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();
    m_io.reset(new IoServiceThread);
    m_strand.reset(new boost::asio::io_context::strand(m_io->io()));
    m_link.reset(new TcpConnection(m_io->io(), *m_strand));
    // Connects with the server key and logs in as alice; both must succeed before the environment
    // is installed.
    QVERIFY(m_link->connectToHost(m_standin.address(), QStringLiteral("2004"), m_standin.serverKey()));
    QVERIFY(VServerCommands::Login(Alice, Password, m_link));

    VCommonOperations::Environment environment;
    // Each hook reads its member when it is called, so the fresh account from init is seen without
    // calling setEnvironment again.
    environment.account = [this] { return m_account; };
    environment.mainConnection = [this] { return m_link; };
    environment.dispatcher = [this] { return &m_dispatcher; };
    environment.sendThroughExchange = [this](const MtkConfig& record, const QString& receiver) {
        QMutexLocker locker(&m_queuedMutex);
        m_queued.append(qMakePair(receiver, record));
    };
    environment.tryBeginSave = [this] {
        bool expected = false;
        // Succeeds only when the flag is false, setting it to true; while another save holds the
        // flag it returns false.
        return m_saving.compare_exchange_strong(expected, true);
    };
    environment.endSave = [this] { m_saving = false; };
    VCommonOperations::setEnvironment(environment);
}

void TestVCommonOperationsEnvironment::cleanupTestCase()
{
    // The default environment goes in before the link and the thread it points at are released.
    VCommonOperations::setEnvironment(VCommonOperations::Environment());
    if (m_link)
        m_link->disconnectFromHost();
    m_link.reset();
    m_strand.reset();
    m_io.reset();
    m_standin.stop();
}

void TestVCommonOperationsEnvironment::init()
{
    m_account.reset(new OmbrixAccount);
    m_account->setUserName(Alice);
    m_account->setPassword(Password);
    QFile::remove(accountFile());
    // Cleared so a flag left set by an earlier test cannot block this one.
    m_saving = false;
    QMutexLocker locker(&m_queuedMutex);
    m_queued.clear();
}

void TestVCommonOperationsEnvironment::statusReachesTheEnvironmentAndTheServer()
{
    QSignalSpy changed(&m_dispatcher, &VSignalsDispatcher::signalUserStatusChanged);

    VCommonOperations::setUserStatus(2);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 2);
    // The server's user entry for alice must show the new status.
    QCOMPARE(shown(QStringLiteral("users"), QStringLiteral("name")).value(QStringLiteral("status")).toInt(), 2);
    QSharedPointer<OmbrixAccount> saved(new OmbrixAccount);
    QFile file(accountFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(saved->openAccount(QString::fromLatin1(file.readAll()), Password, true));
    QCOMPARE(saved->getSetting(QStringLiteral("settings/common/userStatus")), QByteArray("2"));
    // The save that the status change ran must have given the flag back.
    QVERIFY(!m_saving);
}

// While the flag says another save runs, a request is left to that save; the
// next request that gets the flag runs it too.
void TestVCommonOperationsEnvironment::saveWaitsForTheSaveFlag()
{
    // With the flag held the request must return without writing a file.
    m_saving = true;
    VCommonOperations::saveAccount(false);
    QVERIFY(!QFile::exists(accountFile()));

    m_saving = false;
    m_account->setSetting(QStringLiteral("notes/text"), QByteArray("later"), true);
    // The next request that gets the flag writes the file, including the change made in the
    // meantime.
    VCommonOperations::saveAccount(false);
    QVERIFY(QFile::exists(accountFile()));
    QVERIFY(!m_saving);
}

void TestVCommonOperationsEnvironment::ownVCardIsAnnouncedToFollowers()
{
    m_account->getVCard()->sv(QStringLiteral("fullName"), QStringLiteral("Alice A."));

    // Expected to put the vCard text on the server for alice and to queue one Local::vcardupdate
    // record for each follower or contact.
    VCommonOperations::announceOwnVCard();

    const VDataStructurePtr vcard = VDataStructure::DeserializeStructure(
        shown(QStringLiteral("vcards"), QStringLiteral("user")).value(QStringLiteral("text")).toString());
    QVERIFY(vcard);
    QCOMPARE(vcard->gv(QStringLiteral("fullName")), QStringLiteral("Alice A."));
    QMutexLocker locker(&m_queuedMutex);
    QStringList receivers;
    for (const auto& queued : qAsConst(m_queued)) {
        receivers << queued.first;
        QCOMPARE(queued.second.gv(QStringLiteral("command")), QStringLiteral("Local::vcardupdate"));
        QCOMPARE(queued.second.gv(QStringLiteral("username")), Alice);
        // Every queued copy carries the ID of the first, so a single record goes to all receivers.
        QCOMPARE(queued.second.gv(QStringLiteral("ID")), m_queued.first().second.gv(QStringLiteral("ID")));
    }
    // Sorted because the order of the receivers is not fixed.
    receivers.sort();
    QCOMPARE(receivers, (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestVCommonOperationsEnvironment, QApplication)

#include "tst_vcommonoperations_environment.moc"
