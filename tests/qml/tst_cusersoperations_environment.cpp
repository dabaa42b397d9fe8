/*
 * Tests CUsersOperations when it is built from an Environment of callbacks that point at the
 * test's own fixtures, so every save, announcement, signal and QML call it makes lands where the
 * test can see it. init builds a fresh TestWorld, the models on that world's environment, and the
 * operations, and wires each callback into those fixtures. Saves and announcements are logged as
 * strings in m_calls, dispatcher signals are caught with QSignalSpy, and QML calls show up as
 * properties on small QML pages. withoutAnAccount builds its own operations with either no account
 * callback or one that returns null.
 */
#include "cdatamodels.h"
#include "cdeclarativeview.h"
#include "cusersoperations.h"
#include "isolatedtestmain.h"
#include "modeltestsupport.h"
#include "testmessages.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The pages' operations with an environment of the test's own and no hub in
// the process: what they change and tell goes only where it hands them.
class TestCUsersOperationsEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { failOnQmlLoadErrors(); }
    void init();
    void cleanup();

    void savesThroughTheEnvironment_data();
    void savesThroughTheEnvironment();
    void eventsReachTheEnvironmentsDispatcher();
    void relaysReachTheEnvironmentsViews();
    void withoutAnAccount_data();
    void withoutAnAccount();

private:
    // Holds the account and dispatcher that the environment's lambdas reach on every call.
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<CDataModels> m_models;
    std::unique_ptr<CUsersOperations> m_operations;
    // Environment callbacks log here in the order they run, so the comparisons also check their
    // order.
    QStringList m_calls;
    // The lambdas read these two pointers at call time, so a test can set them after the
    // operations exist.
    QObject* m_pageRoot = nullptr;
    CDeclarativeView* m_infoPanel = nullptr;
};

// Each lambda captures this and reads the fields only when it is called, so later changes to
// m_world->account or to m_pageRoot are seen without rebuilding the operations.
void TestCUsersOperationsEnvironment::init()
{
    m_world.reset(new TestWorld);
    m_models.reset(new CDataModels(m_world->environment()));
    m_calls.clear();
    m_pageRoot = nullptr;
    m_infoPanel = nullptr;
    CUsersOperations::Environment environment;
    environment.account = [this] { return m_world->account; };
    environment.dispatcher = [this] { return &m_world->dispatcher; };
    environment.models = m_models.get();
    environment.saveAccount = [this] { m_calls << QStringLiteral("save"); };
    environment.announceOwnVCard = [this] { m_calls << QStringLiteral("announce"); };
    environment.pageRoot = [this] { return m_pageRoot; };
    environment.infoPanel = [this] { return m_infoPanel; };
    m_operations.reset(new CUsersOperations(environment));
}

// Teardown runs in reverse order: the operations hold a raw pointer to m_models and lambdas into
// m_world, and the models were built on m_world's environment.
void TestCUsersOperationsEnvironment::cleanup()
{
    m_operations.reset();
    m_models.reset();
    m_world.reset();
}

// Logged in expects save and then announce. An empty user name expects neither, even though the
// setting still reads back as true.
void TestCUsersOperationsEnvironment::savesThroughTheEnvironment_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("logged in") << "alice" << QStringList{"save", "announce"};
    QTest::newRow("logged out") << "" << QStringList();
}

void TestCUsersOperationsEnvironment::savesThroughTheEnvironment()
{
    QFETCH(QString, user);
    QFETCH(QStringList, calls);
    // This sets the name on the shared account that the environment's account lambda returns.
    m_world->account->setUserName(user);
    QVERIFY(m_operations->setPrivacySettings(QStringLiteral("visits"), true));
    QVERIFY(m_operations->getPrivacySettings(QStringLiteral("visits")));
    m_operations->savePrivacySettings();
    QCOMPARE(m_calls, calls);
}

// setUser("bob") is expected to activate bob; addUser is expected to activate an empty user and
// show the "findusers" widget.
void TestCUsersOperationsEnvironment::eventsReachTheEnvironmentsDispatcher()
{
    QSignalSpy activated(&m_world->dispatcher, &VSignalsDispatcher::signalUserActivated);
    QSignalSpy shown(&m_world->dispatcher, &VSignalsDispatcher::signalShowWidget);
    QSignalSpy dashboard(&m_world->dispatcher, &VSignalsDispatcher::signalShowDashboard);
    m_operations->setUser(QStringLiteral("bob"));
    m_operations->addUser();
    m_operations->showDashBoard();
    QCOMPARE(activated.count(), 2);
    QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("bob"));
    QCOMPARE(activated.at(1).at(0).toString(), QString());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("findusers"));
    QCOMPARE(dashboard.count(), 1);
    // The name comes from the world's account, which this test never renames, so setUser leaves
    // the account itself untouched.
    QCOMPARE(m_operations->getUsername(), QStringLiteral("alice"));
}

void TestCUsersOperationsEnvironment::relaysReachTheEnvironmentsViews()
{
    // The QML is written to a real file so that both views load it from a URL.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QByteArray qml = "import QtQuick 2.0\n"
                           "Item { property string called: \"\"\n"
                           "  function f1(a) { called = \"f1:\" + a } }\n";
    QFile file(files.filePath(QStringLiteral("relay.qml")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(qml) == qml.size());
    file.close();
    // There are two separate views of the same source, so each keeps its own `called` and the
    // checks show which one was reached.
    CDeclarativeView page{CViewEnvironment()}, panel{CViewEnvironment()};
    page.loadSource(QUrl::fromLocalFile(file.fileName()));
    panel.loadSource(QUrl::fromLocalFile(file.fileName()));
    QVERIFY(page.pageRootObject() && panel.pageRootObject());

    // m_infoPanel is still null here, so the toolbar call is expected to log this debug line;
    // QTest fails the test if the line never comes.
    QTest::ignoreMessage(QtDebugMsg, "no info panel yet to call \"f1\" on");
    m_operations->invokeToolbarQmlCommand(QStringLiteral("f1"), 1);
    m_pageRoot = page.pageRootObject();
    m_infoPanel = &panel;
    // invokeQmlCommand is expected to reach the page root and invokeToolbarQmlCommand the panel,
    // each passing its argument to f1.
    m_operations->invokeQmlCommand(QStringLiteral("f1"), QStringLiteral("page"));
    m_operations->invokeToolbarQmlCommand(QStringLiteral("f1"), QStringLiteral("panel"));
    QCOMPARE(page.pageRootObject()->property("called").toString(), QStringLiteral("f1:page"));
    QCOMPARE(panel.pageRootObject()->property("called").toString(), QStringLiteral("f1:panel"));
}

// These are two ways of having no account: the account callback left unset, or one that returns a
// null shared pointer.
void TestCUsersOperationsEnvironment::withoutAnAccount_data()
{
    QTest::addColumn<bool>("emptySource");
    QTest::newRow("empty source") << true;
    QTest::newRow("source answering null") << false;
}

// Every operation that needs the account answers without one, and tells
// nobody that something happened.
void TestCUsersOperationsEnvironment::withoutAnAccount()
{
    QFETCH(bool, emptySource);
    CUsersOperations::Environment environment;
    if (!emptySource)
        environment.account = [] { return QSharedPointer<OmbrixAccount>(); };
    environment.dispatcher = [this] { return &m_world->dispatcher; };
    environment.models = m_models.get();
    environment.saveAccount = [this] { m_calls << QStringLiteral("save"); };
    environment.announceOwnVCard = [this] { m_calls << QStringLiteral("announce"); };
    // queueForUser logs too, so any queued work would also show in m_calls.
    environment.queueForUser = [this](const QString&, const MtkConfig&) { m_calls << QStringLiteral("queue"); };
    CUsersOperations operations(environment);
    // Every question is answered yes, so no operation stops at a confirmation; each notice logs
    // its title, so a notice would also show up.
    operations.setQuestion([](const QString&, const QString&) { return true; });
    operations.setNotice([this](const QString& title, const QString&) { m_calls << title; });
    QSignalSpy deleted(&m_world->dispatcher, &VSignalsDispatcher::signalContactDeleted);

    QVERIFY(!operations.followUser(QStringLiteral("bob")));
    QVERIFY(!operations.stopFollowUser(QStringLiteral("bob")));
    QVERIFY(!operations.removeUserFromFollowers(QStringLiteral("bob")));
    QVERIFY(!operations.addUserToContacts(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("Oslo")));
    operations.addContact(QStringLiteral("bob"));
    operations.deleteUser(QStringLiteral("bob"));
    QVERIFY(!operations.getPrivacySettings(QStringLiteral("visits")));
    QCOMPARE(operations.getUsername(), QString());
    // Work on the global pool is allowed to finish and queued events are delivered before the
    // checks, so late callbacks or signals would be caught.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(m_calls, QStringList());
    QCOMPARE(deleted.count(), 0);
}

DOVRECAN_ISOLATED_TEST_MAIN(TestCUsersOperationsEnvironment, QApplication)
#include "tst_cusersoperations_environment.moc"
