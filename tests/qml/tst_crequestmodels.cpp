/*
 * Tests the two contact-request models together with the main plugin list, using a temporary
 * database built afresh for each test function. init creates the database, world, main list and
 * both models, then links the details model to the main list and the requests model to the details
 * model; cleanup destroys them in reverse order. RawFile opens the same database file on a
 * connection of its own, so tests can seed or count rows without going through the models. A new
 * request shows in the rows at once. After removeUser or denyAllRequests the rows change only once
 * events run, so those checks use QTRY_ macros.
 */
#include "cmainpluginslist.h"
#include "cuserrequestdetailsdatamodel.h"
#include "cuserrequestsdatamodel.h"
#include "databaseoperations.h"
#include "isolatedtestmain.h"
#include "modeltestsupport.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

#include <memory>

namespace {

// The database file as another program would see it.
class RawFile
{
public:
    // Registers a QSQLITE connection under a fresh UUID-based name, so it cannot collide with the
    // connection the models use; if opening fails, the helpers below return false or -1.
    explicit RawFile(const QString& path)
        : m_name(QStringLiteral("raw:") + QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // Every QSqlQuery built by the helpers is a local, so none still uses the connection when it
    // is removed here.
    ~RawFile() { QSqlDatabase::removeDatabase(m_name); }

    // Inserts one contactrequest row from bound values and returns whether the statement
    // succeeded.
    bool insertRequest(const QString& user, const QDateTime& date, int type)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.prepare(QStringLiteral("INSERT INTO contactrequest (username,requestDate,requestType) VALUES (?,?,?)"));
        query.addBindValue(user);
        query.addBindValue(date);
        query.addBindValue(type);
        return query.exec();
    }

    bool insertMessage(const QString& user, const QString& message, int type)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.prepare(QStringLiteral("INSERT INTO contactrequestmessage (ID,username,message,requestType) "
                                     "VALUES (?,?,?,?)"));
        // Each message row gets a fresh UUID as its ID, so several messages from one user stay
        // separate rows.
        query.addBindValue(QUuid::createUuid().toString());
        query.addBindValue(user);
        query.addBindValue(message);
        query.addBindValue(type);
        return query.exec();
    }

    // Returns the table's row count, or -1 when the query fails or yields no row; the table name
    // is appended to the SQL text, so only the fixed table names of these tests are passed.
    int count(const QString& table)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && query.next() ? query.value(0).toInt()
                                                                                            : -1;
    }

private:
    QString m_name;
};

// All timestamps fall on one fixed day, so their order depends only on the hour: at(11) is later
// than at(10).
QDateTime at(int hour)
{
    return QDateTime(QDate(2013, 5, 6), QTime(hour, 0));
}

// A main-list page named like the request count, so its badge shows it.
QMap<QString, VPluginUIPlug> vestibulePage()
{
    VPluginUIPlug page;
    // The page name must equal countName(), because countReachesTheBadgeAlsoWhenZero reads the
    // request count back from row 0 of the main list.
    page.name = CUserRequestDetailsDataModel::countName();
    page.title = QStringLiteral("Requests");
    page.showInPluginsList = true;
    return {{page.name, page}};
}

} // namespace

class TestCRequestModels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestsNewestFirstMessagesByName();
    void addRequestStoresAndShows();
    void failedStoreIsReported();
    void repeatedRequestKeepsItsType();
    void countReachesTheBadgeAlsoWhenZero();
    void removeUserReloadsLater();
    void denyAllRequests();
    void acceptContactRequestChangesNothing();
    void getFirstData();
    void namesAreStoredAndShownAsTheyAre_data();
    void namesAreStoredAndShownAsTheyAre();
    void requestFromAPoolThreadRunsOnTheGuiThread();
    void closedDatabaseStoresNothing();

private:
    // init creates these members in declaration order and cleanup resets them in reverse, so each
    // model is destroyed before the object whose pointer it was given.
    std::unique_ptr<TemporaryDatabase> m_database;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<CMainPluginsList> m_mainList;
    std::unique_ptr<CUserRequestDetailsDataModel> m_details;
    std::unique_ptr<CUserRequestsDataModel> m_requests;
};

void TestCRequestModels::init()
{
    m_database.reset(new TemporaryDatabase);
    QVERIFY(m_database->isOpen());
    m_world.reset(new TestWorld);
    m_mainList.reset(new CMainPluginsList(m_world->environment()));
    m_details.reset(new CUserRequestDetailsDataModel);
    m_requests.reset(new CUserRequestsDataModel);
    // Both links are raw pointers; their targets outlive the models because cleanup resets the
    // models first.
    m_details->setMainPluginsList(m_mainList.get());
    m_requests->setDetails(m_details.get());
    watch(m_mainList.get());
    watch(m_details.get());
    watch(m_requests.get());
}

void TestCRequestModels::cleanup()
{
    m_requests.reset();
    m_details.reset();
    m_mainList.reset();
    m_world.reset();
    m_database.reset();
}

void TestCRequestModels::requestsNewestFirstMessagesByName()
{
    // Requests are seeded at hours 9, 11 and 10, and messages in yet another order, so any order
    // the models show must come from their own sorting.
    RawFile raw(m_database->fileName());
    QVERIFY(raw.insertRequest("bob", at(9), 0));
    QVERIFY(raw.insertRequest("carl", at(11), 2));
    QVERIFY(raw.insertRequest("anna", at(10), 1));
    QVERIFY(raw.insertMessage("carl", "bin?", 2));
    QVERIFY(raw.insertMessage("anna", "club?", 1));
    QVERIFY(raw.insertMessage("bob", "hi", 0));

    m_requests->load();
    // The requests model shows the newest first: carl at 11, anna at 10, bob at 9.
    QCOMPARE(column(*m_requests, Qt::DisplayRole), (QStringList{"carl", "anna", "bob"}));
    // UpdateTimeRole carries the request time as seconds since the epoch.
    QCOMPARE(m_requests->index(0, 0).data(CUserRequestsDataModel::UpdateTimeRole).toInt(),
             int(at(11).toSecsSinceEpoch()));
    QCOMPARE(column(*m_requests, CUserRequestsDataModel::RequestTypeRole), (QStringList{"2", "1", "0"}));

    // The details model is ordered by user name instead, so its message and type columns follow
    // anna, bob, carl.
    QCOMPARE(column(*m_details, Qt::DisplayRole), (QStringList{"anna", "bob", "carl"}));
    QCOMPARE(column(*m_details, CUserRequestDetailsDataModel::MessageRole), (QStringList{"club?", "hi", "bin?"}));
    QCOMPARE(column(*m_details, CUserRequestDetailsDataModel::RequestTypeRole), (QStringList{"1", "0", "2"}));
}

void TestCRequestModels::addRequestStoresAndShows()
{
    QVERIFY(m_requests->addRequest("bob", "let me in", 0));
    QVERIFY(m_requests->addRequest("club", "join us", 1));
    QCOMPARE(m_requests->rowCount(), 2);
    QStringList types = column(*m_requests, CUserRequestsDataModel::RequestTypeRole);
    QStringList users = column(*m_requests, Qt::DisplayRole);
    // The row order of the two new requests is not asserted, so each type is looked up through its
    // user's position in the display column.
    QCOMPARE(types.at(users.indexOf("bob")), QStringLiteral("0"));
    QCOMPARE(types.at(users.indexOf("club")), QStringLiteral("1"));
    QCOMPARE(column(*m_details, CUserRequestDetailsDataModel::MessageRole), (QStringList{"let me in", "join us"}));
}

void TestCRequestModels::failedStoreIsReported()
{
    // Logged out: no database to store in, and the caller must hear of it.
    DatabaseOperations::closeDatabase();
    // With the database closed, addRequest must return false and add no row.
    QVERIFY(!m_requests->addRequest("bob", "lost?", 0));
    QCOMPARE(m_requests->rowCount(), 0);
}

void TestCRequestModels::repeatedRequestKeepsItsType()
{
    RawFile raw(m_database->fileName());
    // bob asks twice, first with type 1 and then with type 0: one request row remains with type 1,
    // and the details model keeps both messages in the order they were added.
    m_requests->addRequest("bob", "first", 1);
    m_requests->addRequest("bob", "second", 0);
    QCOMPARE(m_requests->rowCount(), 1);
    QCOMPARE(m_requests->index(0, 0).data(CUserRequestsDataModel::RequestTypeRole).toInt(), 1);
    QCOMPARE(column(*m_details, CUserRequestDetailsDataModel::MessageRole), (QStringList{"first", "second"}));
    // The raw connection confirms that only one contactrequest row was stored.
    QCOMPARE(raw.count("contactrequest"), 1);
}

void TestCRequestModels::countReachesTheBadgeAlsoWhenZero()
{
    m_mainList->load(vestibulePage());
    // The spy records every total sent through the world's dispatcher; last() is the most recent
    // one.
    QSignalSpy totals(&m_world->dispatcher, &VSignalsDispatcher::signalSetTotalDirtyDocumentsCount);
    m_requests->addRequest("bob", "a", 0);
    m_requests->addRequest("carl", "b", 0);
    QCOMPARE(m_mainList->index(0, 0).data(CMainPluginsList::DirtyDocumentsCountRole).toInt(), 2);
    QCOMPARE(totals.last().at(0).toInt(), 2);

    // Deny-all must push a count of 0 to both the badge and the dispatcher rather than leave the
    // last nonzero value; QTRY_ waits because the rows empty only after events run.
    m_requests->denyAllRequests();
    QTRY_COMPARE(m_mainList->index(0, 0).data(CMainPluginsList::DirtyDocumentsCountRole).toInt(), 0);
    QCOMPARE(totals.last().at(0).toInt(), 0);
}

void TestCRequestModels::removeUserReloadsLater()
{
    m_requests->addRequest("bob", "a", 0);
    m_requests->addRequest("carl", "b", 0);
    RawFile raw(m_database->fileName());
    m_requests->removeUser("bob");
    // Gone from the file at once, from the rows after the pause.
    QCOMPARE(raw.count("contactrequest"), 1);
    QCOMPARE(raw.count("contactrequestmessage"), 1);
    QCOMPARE(m_requests->rowCount(), 2);
    QTRY_COMPARE(column(*m_requests, Qt::DisplayRole), QStringList{"carl"});
    // Once the requests list shows only carl, the details model has been reloaded as well, so a
    // plain QCOMPARE is enough here.
    QCOMPARE(column(*m_details, Qt::DisplayRole), QStringList{"carl"});
}

void TestCRequestModels::denyAllRequests()
{
    m_requests->addRequest("bob", "a", 0);
    m_requests->addRequest("carl", "b", 2);
    m_requests->denyAllRequests();
    QTRY_COMPARE(m_requests->rowCount(), 0);
    QCOMPARE(m_details->rowCount(), 0);
}

void TestCRequestModels::acceptContactRequestChangesNothing()
{
    m_requests->addRequest("bob", "a", 0);
    RawFile raw(m_database->fileName());
    // Accepting a request must neither reset the model nor delete the stored row.
    QSignalSpy resets(m_requests.get(), &QAbstractItemModel::modelReset);
    m_requests->acceptContactRequest("bob", 0);
    // Runs pending events so that a delayed reset would still reach the spy.
    QCoreApplication::processEvents();
    QCOMPARE(resets.count(), 0);
    QCOMPARE(column(*m_requests, Qt::DisplayRole), QStringList{"bob"});
    QCOMPARE(raw.count("contactrequest"), 1);
}

void TestCRequestModels::getFirstData()
{
    // With no requests stored, getFirstData returns an invalid QVariant.
    QVERIFY(!m_details->getFirstData().isValid());
    m_requests->addRequest("zed", "z", 0);
    m_requests->addRequest("bob", "b", 7);
    // zed is added before bob, yet the first entry is bob with type 7 as strings, matching the
    // details model's order by name.
    QCOMPARE(m_details->getFirstData().toStringList(), (QStringList{"bob", "7"}));
}

void TestCRequestModels::namesAreStoredAndShownAsTheyAre_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");

    // Quotes, SQL-like text, non-ASCII letters, double quotes and percent signs must all be stored
    // and shown unchanged.
    QTest::newRow("quote") << "o'brien" << "it's me";
    QTest::newRow("sql text") << "x'); DELETE FROM contactrequest;--" << "'); DROP TABLE contactrequestmessage;--";
    QTest::newRow("non-ASCII") << "Żółw" << "Cześć, łódź?";
    QTest::newRow("double quotes and percent") << "\"quoted\" 100%" << "50% \"off\"";
}

void TestCRequestModels::namesAreStoredAndShownAsTheyAre()
{
    QFETCH(QString, user);
    QFETCH(QString, message);

    // A plain request beside the tested one shows that removeUser removes exactly one user; with
    // the "sql text" row, for example, a removal that touched other rows would also lose "plain".
    m_requests->addRequest("plain", "hello", 0);
    m_requests->addRequest(user, message, 0);
    QCOMPARE(m_requests->rowCount(), 2);
    QVERIFY(column(*m_requests, Qt::DisplayRole).contains(user));
    QVERIFY(column(*m_details, CUserRequestDetailsDataModel::MessageRole).contains(message));

    m_requests->removeUser(user);
    QTRY_COMPARE(column(*m_requests, Qt::DisplayRole), QStringList{"plain"});
    QCOMPARE(column(*m_details, CUserRequestDetailsDataModel::MessageRole), QStringList{"hello"});
}

void TestCRequestModels::requestFromAPoolThreadRunsOnTheGuiThread()
{
    // Trackers are attached to both models before the pool-thread calls.
    ChangeThreads requestThreads(m_requests.get());
    ChangeThreads detailThreads(m_details.get());
    onPoolThread([&] { m_requests->addRequest("bob", "from afar", 0); });
    // Right after the pool call the model is still empty; the row appears only once this thread
    // processes events.
    QCOMPARE(m_requests->rowCount(), 0);
    QTRY_COMPARE(m_requests->rowCount(), 1);
    // Both trackers must report every change on this test object's thread.
    QVERIFY(requestThreads.allOn(thread()));
    QVERIFY(detailThreads.allOn(thread()));

    onPoolThread([&] { m_requests->removeUser("bob"); });
    QTRY_COMPARE(m_requests->rowCount(), 0);
    QVERIFY(requestThreads.allOn(thread()));
}

void TestCRequestModels::closedDatabaseStoresNothing()
{
    m_requests->addRequest("bob", "a", 0);
    DatabaseOperations::closeDatabase();
    QSignalSpy resets(m_requests.get(), &QAbstractItemModel::modelReset);
    // With the database closed, a new request must neither reset the model nor replace bob's row
    // that was shown before.
    m_requests->addRequest("carl", "b", 0);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(column(*m_requests, Qt::DisplayRole), QStringList{"bob"});
    // An explicit load with the database closed then leaves no rows.
    m_requests->load();
    QCOMPARE(m_requests->rowCount(), 0);
}

DOVRECAN_ISOLATED_TEST_MAIN(TestCRequestModels, QApplication)

#include "tst_crequestmodels.moc"
