/*
 * Tests CDataModels, which builds the list models the pages use from a CModelEnvironment, and the
 * hub that holds one. init gives each test a fresh temporary database, a TestWorld that answers
 * for the account, dispatcher, follower streams and privacy, and a models object whose every model
 * is watched by QAbstractItemModelTester. The tests check the names, order and lifetime of
 * contextProperties, role names and the slots callers use by name. They also cover activity
 * changes from the GUI and pool threads, a contact request reaching a plug-in badge, and privacy
 * lookups. The last two tests drive the hub's own models through its dispatcher and forwarding
 * methods, and restore a fresh account afterwards.
 */
#include "cdatamodels.h"
#include "cqmlobjects.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "modeltestsupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The same type roleNames() returns, so a row's roles compare directly with a model.
typedef QHash<int, QByteArray> Roles;

class TestCDataModels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void modelsInTheirOrder();
    void destroyedInReverseOrder();
    void roleNames_data();
    void roleNames();
    void ownMethods_data();
    void ownMethods();
    void setUserActivity_data();
    void setUserActivity();
    void setUserActivityFromAPoolThread();
    void contactRequestReachesTheBadge();
    void privacySettings();

    void hubConnectsTheDispatcherToTheContactList();
    void hubForwardsHostOperations();

private:
    // Declared so that destruction would run models, world, database, the same order cleanup uses.
    std::unique_ptr<TemporaryDatabase> m_database;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<CDataModels> m_models;
};

void TestCDataModels::init()
{
    // The database is opened before the models are built, so models reading it at construction
    // find their tables.
    m_database.reset(new TemporaryDatabase);
    QVERIFY(m_database->isOpen());
    m_world.reset(new TestWorld);
    m_models.reset(new CDataModels(m_world->environment()));
    // Every model is watched for its whole life, so any inconsistent signal in any test fails that
    // test.
    for (const auto& property : m_models->contextProperties())
        watch(qobject_cast<QAbstractItemModel*>(property.second));
}

void TestCDataModels::cleanup()
{
    // Models go first: the environment's lambdas capture the TestWorld, so the world must outlive
    // them.
    m_models.reset();
    m_world.reset();
    m_database.reset();
}

void TestCDataModels::cleanupTestCase()
{
    // Only the hub tests use the hub; it is shut down once, after all tests.
    if (MainClass* hub = MainClass::instance())
        hub->shutdown();
}

// The names and positions here fix the index used by roleNames and ownMethods. No model has a
// QObject parent, and all live on the test's thread.
void TestCDataModels::modelsInTheirOrder()
{
    const auto properties = m_models->contextProperties();
    QStringList names;
    for (const auto& property : properties) {
        names << property.first;
        QVERIFY(property.second->parent() == nullptr);
        QCOMPARE(property.second->thread(), thread());
    }
    QCOMPARE(names, (QStringList{"contactsModel", "friendsModel", "pluginsModel", "contactReqestsModel",
                                 "contactReqestsDetailsModel", "peopleYouFollowModel", "mainPluginsModel"}));
    QCOMPARE(properties.at(0).second, m_models->usersList());
    QCOMPARE(properties.at(1).second, m_models->followers());
    QCOMPARE(properties.at(2).second, m_models->pluginsList());
    QCOMPARE(properties.at(3).second, m_models->userRequests());
    QCOMPARE(properties.at(4).second, m_models->userRequestDetails());
    QCOMPARE(properties.at(5).second, m_models->youFollow());
    QCOMPARE(properties.at(6).second, m_models->mainPluginsList());
}

// The slots capture destroyed by reference, which is safe because all deletions happen inside
// reset().
void TestCDataModels::destroyedInReverseOrder()
{
    QStringList destroyed;
    for (const auto& property : m_models->contextProperties()) {
        const QString name = property.first;
        connect(property.second, &QObject::destroyed, this, [&destroyed, name] { destroyed << name; });
    }
    m_models.reset();
    QCOMPARE(destroyed, (QStringList{"mainPluginsModel", "peopleYouFollowModel", "contactReqestsDetailsModel",
                                     "contactReqestsModel", "pluginsModel", "friendsModel", "contactsModel"}));
}

// The role sets must match exactly, with none missing or extra. The two plug-in models share roles
// until dirtyDocumentsCount takes 39 in mainPluginsModel. That moves group to 40 there, against 39
// in pluginsModel, and shifts the later roles by one.
void TestCDataModels::roleNames_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<Roles>("roles");

    QTest::newRow("contactsModel") << 0
                                   << Roles{{0, "displaySort"},  {33, "username"}, {34, "fullName"},
                                            {35, "userStatus"},  {36, "city"},     {37, "country"},
                                            {38, "activity"},    {39, "uploadprogress"},
                                            {40, "downloadprogress"}};
    QTest::newRow("friendsModel") << 1 << Roles{{33, "username"}, {34, "addDate"}};
    QTest::newRow("pluginsModel") << 2
                                  << Roles{{33, "name"},         {34, "title"},
                                           {35, "description"},  {36, "isUserPlugin"},
                                           {37, "groupTitle"},   {38, "positionOnInterface"},
                                           {39, "group"},        {40, "showInMainPane"},
                                           {41, "leftPaneQmlSource"}};
    QTest::newRow("contactReqestsModel") << 3 << Roles{{0, "username"}, {33, "updateTime"}, {34, "requestType"}};
    QTest::newRow("contactReqestsDetailsModel") << 4
                                                << Roles{{0, "username"}, {33, "message"}, {34, "requestType"}};
    QTest::newRow("peopleYouFollowModel") << 5 << Roles{{33, "username"}};
    QTest::newRow("mainPluginsModel") << 6
                                      << Roles{{33, "name"},         {34, "title"},
                                               {35, "description"},  {36, "isUserPlugin"},
                                               {37, "groupTitle"},   {38, "positionOnInterface"},
                                               {39, "dirtyDocumentsCount"}, {40, "group"},
                                               {41, "showInMainPane"}, {42, "leftPaneQmlSource"}};
}

void TestCDataModels::roleNames()
{
    QFETCH(int, position);
    QFETCH(Roles, roles);
    auto* model = qobject_cast<QAbstractItemModel*>(m_models->contextProperties().at(position).second);
    QVERIFY(model);
    QCOMPARE(model->roleNames(), roles);
}

// pluginsModel and mainPluginsModel have no rows, so their methods are not checked.
void TestCDataModels::ownMethods_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("methods");

    // What pages, plug-ins and the hub's connections call by name; a model
    // may offer more.
    QTest::newRow("contactsModel") << 0
                                   << QStringList{"addUser(QString)",           "slotContactChanged(QString)",
                                                  "setUploadProgress(QString,int)",
                                                  "setDownloadProgress(QString,int)", "slotLoadContacts()",
                                                  "slotdeleteUser(QString)",    "filterUsers(QString)"};
    QTest::newRow("friendsModel") << 1 << QStringList{"filterResults(QString)"};
    QTest::newRow("contactReqestsModel")
        << 3 << QStringList{"removeUser(QString)", "acceptContactRequest(QString,int)", "denyAllRequests()"};
    QTest::newRow("contactReqestsDetailsModel") << 4 << QStringList{"getFirstData()"};
    QTest::newRow("peopleYouFollowModel") << 5 << QStringList{"filterResults(QString)"};
}

void TestCDataModels::ownMethods()
{
    QFETCH(int, position);
    QFETCH(QStringList, methods);
    const QMetaObject* meta = m_models->contextProperties().at(position).second->metaObject();
    // The model must derive directly from QStandardItemModel.
    QCOMPARE(meta->superClass(), &QStandardItemModel::staticMetaObject);
    for (const QString& method : qAsConst(methods)) {
        // indexOfMethod takes a normalized signature and returns -1 when the method is absent.
        // Requiring at least methodOffset rejects both a missing method and one found only in
        // QStandardItemModel or above.
        const int index = meta->indexOfMethod(method.toLatin1().constData());
        QVERIFY2(index >= meta->methodOffset(), qPrintable(method));
        QCOMPARE(meta->method(index).access(), QMetaMethod::Public);
    }
}

// known is both the expected return value and whether the user is a contact. activity is the
// activity role text expected on ann's row.
void TestCDataModels::setUserActivity_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("activity");

    QTest::newRow("on") << "ann" << true << true << "activity:/call";
    QTest::newRow("off") << "ann" << false << true << "";
    QTest::newRow("not a contact") << "zed" << true << false << "";
    // "Ann" is her full name, not her user name "ann", so the lookup fails as for a stranger.
    QTest::newRow("names are exact") << "Ann" << true << false << "";
}

void TestCDataModels::setUserActivity()
{
    QFETCH(QString, user);
    QFETCH(bool, on);
    QFETCH(bool, known);
    QFETCH(QString, activity);

    addContact(m_world->account, "ann", "Ann", "1");
    CUsersList* contacts = m_models->usersList();
    contacts->slotLoadContacts();
    // Exactly one of the two spies fires, and only for a contact: set when switching on, cleared
    // when switching off.
    QSignalSpy set(&m_world->dispatcher, &VSignalsDispatcher::signalsetActivityButtonText);
    QSignalSpy cleared(&m_world->dispatcher, &VSignalsDispatcher::signalClearActivityButtonText);

    QCOMPARE(m_models->setUserActivity(user, "call", on), known);
    // On the GUI thread the row follows at once.
    QCOMPARE(contacts->index(0, 0).data(CUsersList::ActivityRole).toString(), activity);
    QCOMPARE(set.count(), known && on ? 1 : 0);
    QCOMPARE(cleared.count(), known && !on ? 1 : 0);
    // A contact stores "1" or "0" under user/activities/call. A stranger gets no setting, so the
    // read returns an empty QByteArray.
    QCOMPARE(m_world->account->getContacts()->getSetting(user + "/activities/call"),
             known ? QByteArray(on ? "1" : "0") : QByteArray());
}

void TestCDataModels::setUserActivityFromAPoolThread()
{
    addContact(m_world->account, "ann", "Ann", "1");
    addContact(m_world->account, "bob", "Bob", "1");
    CUsersList* contacts = m_models->usersList();
    contacts->slotLoadContacts();
    ChangeThreads threads(contacts);
    // onPoolThread does not run this thread's event loop, so on return the rows are still ann,
    // bob. Only QTRY's event processing lets the queued change land and move bob ahead.
    onPoolThread([&] { QVERIFY(m_models->setUserActivity("bob", "call", true)); });
    QCOMPARE(column(*contacts, CUsersList::UserNameRole), (QStringList{"ann", "bob"}));
    QTRY_COMPARE(column(*contacts, CUsersList::UserNameRole), (QStringList{"bob", "ann"}));
    // allOn is false when nothing changed, so this also proves the reorder was announced, and
    // announced on the GUI thread.
    QVERIFY(threads.allOn(thread()));
}

void TestCDataModels::contactRequestReachesTheBadge()
{
    // A plug-in page named "vestibule", shown in the list, gives mainPluginsList its single row.
    VPluginUIPlug page;
    page.name = QStringLiteral("vestibule");
    page.showInPluginsList = true;
    m_models->pluginsList()->addOperationsWidgets(QString(), {page});
    m_models->pluginsList()->loadOperationsWidgets();
    QCOMPARE(m_models->mainPluginsList()->rowCount(), 1);

    // One request adds a row to both request models and raises the badge on that row to 1.
    QVERIFY(m_models->addContactRequest("bob", "hello", 0));
    QCOMPARE(m_models->userRequests()->rowCount(), 1);
    QCOMPARE(m_models->userRequestDetails()->rowCount(), 1);
    QCOMPARE(m_models->mainPluginsList()->index(0, 0).data(CMainPluginsList::DirtyDocumentsCountRole).toInt(), 1);

    QSignalSpy totals(&m_world->dispatcher, &VSignalsDispatcher::signalSetTotalDirtyDocumentsCount);
    // The total reported is 5, not 6, so setting the count replaces the row's 1 instead of adding
    // to it.
    m_models->setDirtyDocumentsCount("vestibule", 5);
    QCOMPARE(totals.count(), 1);
    QCOMPARE(totals.at(0).at(0).toInt(), 5);
}

void TestCDataModels::privacySettings()
{
    m_world->setPrivacy("bob", {"everyonecanseemyfollowers"});
    m_world->setPrivacy("o'hara", {"showprofileinotherusers"});
    // Still false before the sync: lookups read what syncPrivacySettings stored, not the
    // environment.
    QVERIFY(!m_models->getPrivacySetting("bob", "everyonecanseemyfollowers"));
    // TestWorld has no answer for "unknown", and "o'hara" checks a name containing a quote. Each
    // user gets only the switches set for them.
    m_models->syncPrivacySettings({"bob", "o'hara", "unknown"});
    QVERIFY(m_models->getPrivacySetting("bob", "everyonecanseemyfollowers"));
    QVERIFY(!m_models->getPrivacySetting("bob", "showprofileinotherusers"));
    QVERIFY(m_models->getPrivacySetting("o'hara", "showprofileinotherusers"));
    QVERIFY(!m_models->getPrivacySetting("unknown", "everyonecanseemyfollowers"));
}

void TestCDataModels::hubConnectsTheDispatcherToTheContactList()
{
    MainClass* hub = MainClass::instance();
    QVERIFY(hub);
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName("alice");
    addContact(account, "ann", "Ann", "1");
    hub->setAccount(account);
    // The hub's own models now read this account. Watching adds the model tester for this test.
    CUsersList* contacts = hub->dataModels()->usersList();
    watch(contacts);
    contacts->slotLoadContacts();
    ChangeThreads threads(contacts);

    // Every dispatcher call happens off the GUI thread. The expectations below hold only once the
    // hub has carried each one to the contact list.
    onPoolThread([&] {
        addContact(account, "bob", "Bob", "3");
        hub->dispatcher()->newContactAdded("bob");
        account->getContacts()->setSetting("ann/status", "2");
        hub->dispatcher()->contactEdited("ann");
        hub->dispatcher()->userUploadProgress("ann", 30);
        hub->dispatcher()->userDownloadProgress("bob", 60);
    });
    QTRY_COMPARE(contacts->rowCount(), 2);
    // ann's upload is on row 1 and bob's download on row 0, so bob now sorts first. The display
    // column confirms it.
    QTRY_COMPARE(contacts->index(1, 0).data(CUsersList::UploadProgressRole).toInt(), 30);
    QTRY_COMPARE(contacts->index(0, 0).data(CUsersList::DownloadProgressRole).toInt(), 60);
    QCOMPARE(column(*contacts, Qt::DisplayRole), (QStringList{"16Bob", "17Ann"}));
    QVERIFY(threads.allOn(thread()));
    // Gives the hub a fresh account so the next test does not start with these contacts.
    hub->setAccount(QSharedPointer<OmbrixAccount>(new OmbrixAccount));
}

void TestCDataModels::hubForwardsHostOperations()
{
    MainClass* hub = MainClass::instance();
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName("alice");
    addContact(account, "ann", "Ann", "1");
    hub->setAccount(account);
    CDataModels* models = hub->dataModels();
    models->usersList()->slotLoadContacts();
    QSignalSpy set(hub->dispatcher(), &VSignalsDispatcher::signalsetActivityButtonText);
    // The activity signal is emitted on the hub's dispatcher, and the row in the hub's contact
    // list follows at once.
    QVERIFY(models->setUserActivity("ann", "call", true));
    QCOMPARE(set.count(), 1);
    QCOMPARE(models->usersList()->index(0, 0).data(CUsersList::ActivityRole).toString(),
             QStringLiteral("activity:/call"));
    QVERIFY(models->addContactRequest("bob", "hi", 0));
    QCOMPARE(models->userRequests()->rowCount(), 1);
    QVERIFY(hub->qmlObjects());
    // Gives the hub a fresh account so these contacts do not stay with the hub after this test.
    hub->setAccount(QSharedPointer<OmbrixAccount>(new OmbrixAccount));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestCDataModels, QApplication)

#include "tst_cdatamodels.moc"
