/*
 * Tests DatabaseOperations on SQLite files in a temporary folder. A login opens one process-wide
 * database with the static openDatabase and completes its schema with createTables; instances made
 * later by operations() all work on that file until closeDatabase. RawFile reads and writes the
 * same file over its own connection, to set up old schemas, plant rows and check results. The
 * tests cover schema completion, contact requests and their messages, privacy settings and their
 * sync through an injected fetcher that FakePrivacyServer imitates, what a closed database
 * answers, and use from QThreadPool threads across a log-out and a new login. cleanup closes the
 * database after every test.
 */
#include "databaseoperations.h"

#include <QDateTime>
#include <QMutex>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Reads and writes a database file behind the operations' back.
class RawFile
{
public:
    // Each RawFile gets a connection name of its own from a fresh UUID, so several can be open on
    // one file next to the operations' connections.
    explicit RawFile(const QString& path)
        : m_name(QStringLiteral("raw:") + QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // An open that fails is not checked here; exec then fails and warns with the driver's
        // message.
        db.open();
    }
    // Removing the named connection when the object goes lets a temporary RawFile(path) be used
    // inside a single expression.
    ~RawFile() { QSqlDatabase::removeDatabase(m_name); }

    bool exec(const QString& statement)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        const bool ok = query.exec(statement);
        if (!ok)
            qWarning() << statement << query.lastError().text();
        return ok;
    }

    // Returns the first column of each row as text; a statement that fails gives an empty list.
    QStringList column(const QString& statement)
    {
        QStringList values;
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (query.exec(statement)) {
            while (query.next())
                values << query.value(0).toString();
        }
        return values;
    }

    QStringList tables() { return QSqlDatabase::database(m_name).tables(QSql::Tables); }

    // Field names in table order, which is what the column lists below are compared against; a
    // missing table gives an empty list.
    QStringList columns(const QString& table)
    {
        const QSqlRecord record = QSqlDatabase::database(m_name).record(table);
        QStringList names;
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i);
        return names;
    }

private:
    QString m_name;
};

std::unique_ptr<DatabaseOperations> operations(DatabaseOperations::PrivacyFetcher fetcher = nullptr)
{
    // Each call makes a new instance; all of them reach the same open database, so tests may make
    // them freely, one per step.
    return std::unique_ptr<DatabaseOperations>(new DatabaseOperations(nullptr, std::move(fetcher)));
}

// Runs job on a thread of pool and waits for it without ending the pool's
// threads: QFuture's waits may run a job that has not started on the waiting
// thread, and QThreadPool::waitForDone deletes the threads.
template<typename Job>
auto onPool(QThreadPool& pool, Job job) -> decltype(job())
{
    // The result must be default-constructible; the job fills it on the pool thread before
    // release.
    decltype(job()) result{};
    QThread* caller = QThread::currentThread();
    bool onOtherThread = false;
    QSemaphore done;
    pool.start([&] {
        // Recorded so a job that ran on the calling thread is caught as a failure.
        onOtherThread = QThread::currentThread() != caller;
        result = job();
        done.release();
    });
    // Ends the test run at once if the job took over 30 s or ran on the caller, since all the
    // later checks rest on it running on a pool thread.
    if (!done.tryAcquire(1, 30000) || !onOtherThread)
        qFatal("the pool job did not run on a pool thread");
    return result;
}

QString hoursAgo(int hours)
{
    // Local time in ISO form with milliseconds; hoursAgo(25) is now minus 90000 seconds.
    return QDateTime::currentDateTime().addSecs(-3600 * hours).toString(Qt::ISODateWithMs);
}

// A privacy tree as the server hands it out.
VDataStructurePtr privacyTree(const QString& user)
{
    VDataStructurePtr tree = VDataStructure::create();
    tree->sv(QStringLiteral("section"), user);
    tree->sv(QStringLiteral("everyonecanseemyfollowers"), QStringLiteral("1"));
    return tree;
}

// Answers for the users it knows and records who was asked for.
class FakePrivacyServer
{
public:
    // Only users in this list are answered; any other user is left out of the answer.
    QStringList known;
    bool block = false;

    DatabaseOperations::PrivacyFetcher fetcher()
    {
        // The returned function refers to this server, so the server must outlive every
        // DatabaseOperations given this fetcher.
        return [this](const QStringList& users) {
            {
                // The fetcher may run on a pool thread while the test reads asked(), so the list
                // is guarded.
                QMutexLocker locker(&m_mutex);
                m_asked << users;
            }
            // When blocking, it flags that it is waiting and holds the call for up to 30 s or
            // until release, so a test can act while the fetch is in flight.
            if (block) {
                m_waiting = true;
                m_gate.tryAcquire(1, 30000);
            }
            QMap<QString, VDataStructurePtr> answer;
            for (const QString& user : users) {
                if (known.contains(user))
                    answer.insert(user, privacyTree(user));
            }
            return answer;
        };
    }

    QList<QStringList> asked()
    {
        QMutexLocker locker(&m_mutex);
        return m_asked;
    }
    bool waiting() const { return m_waiting; }
    void release() { m_gate.release(); }

private:
    QMutex m_mutex;
    QList<QStringList> m_asked;
    // Atomic because QTRY_VERIFY reads it on the test thread while the pool thread sets it.
    std::atomic<bool> m_waiting{false};
    QSemaphore m_gate;
};

// Expected column names of each table, in order, after createTables.
const QStringList RequestColumns = {"username", "requestDate", "requestType"};
const QStringList MessageColumns = {"ID", "username", "message", "requestType"};
const QStringList PrivacyColumns = {"Username", "Settings", "UpdateTime"};

} // namespace

class TestDatabaseOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void schemaIsCompletedAtLogin_data();
    void schemaIsCompletedAtLogin();

    void repeatedRequestMovesOnlyTheDate();
    void requestsNewestFirst();
    void deletingARequestDeletesItsMessages();
    void requestMessages();
    void userNamesAreMatchedAsValues_data();
    void userNamesAreMatchedAsValues();

    void privacySettingsStoredOncePerUser();
    void syncAsksOnlyForStaleUsers_data();
    void syncAsksOnlyForStaleUsers();
    void syncAsksAgainForUsersTheServerSkipped();

    void closedDatabaseAnswersNothing();

    void poolThreadAnswersAsTheOwnerThread();
    void reusedPoolThreadFollowsTheLogin();
    void syncSpanningALogOutStoresNothing();

private:
    QString file(const QString& name) const { return m_dir.filePath(name + QStringLiteral(".db")); }
    // A fresh file per test, opened and brought up to date as at login.
    QString login(const QString& name);

    QTemporaryDir m_home;
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestDatabaseOperations::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
    // Points the standard data and config folders at the temporary home, so anything written there
    // during the run stays out of the real ones.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
}

void TestDatabaseOperations::cleanup()
{
    // The database is process-wide, so it is closed after every test, and each test starts logged
    // out unless it calls login.
    DatabaseOperations::closeDatabase();
}

QString TestDatabaseOperations::login(const QString& name)
{
    // The counter gives every call a new file, even for the same name, so no test sees another
    // test's rows.
    const QString path = file(QStringLiteral("%1-%2").arg(name).arg(++m_files));
    if (!DatabaseOperations::openDatabase(path))
        return QString();
    // A throwaway instance is enough, as the schema is written into the open file.
    operations()->createTables();
    return path;
}

void TestDatabaseOperations::schemaIsCompletedAtLogin_data()
{
    QTest::addColumn<QStringList>("before");
    // Counts the rows of contactrequest the file held before; createTables must keep them.
    QTest::addColumn<int>("requestRows"); // rows the file held before, kept after

    // The old tables lack requestType; the current ones have it last; the row is inserted with
    // only the old columns, so it fits both kinds.
    const QString oldRequests = QStringLiteral("CREATE TABLE \"contactrequest\" (\"username\" VARCHAR PRIMARY KEY  NOT NULL , \"requestDate\" DATETIME)");
    const QString oldMessages = QStringLiteral("CREATE TABLE \"contactrequestmessage\" (\"ID\" VARCHAR PRIMARY KEY  NOT NULL , \"username\" VARCHAR, \"message\" VARCHAR)");
    const QString requests = QStringLiteral("CREATE TABLE \"contactrequest\" (\"username\" VARCHAR PRIMARY KEY  NOT NULL , \"requestDate\" DATETIME, \"requestType\" INTEGER)");
    const QString messages = QStringLiteral("CREATE TABLE \"contactrequestmessage\" (\"ID\" VARCHAR PRIMARY KEY  NOT NULL , \"username\" VARCHAR, \"message\" VARCHAR, \"requestType\" INTEGER)");
    const QString privacy = QStringLiteral("CREATE  TABLE \"UsersPrivacySettings\" (\"Username\" VARCHAR PRIMARY KEY  NOT NULL , \"Settings\" BLOB, \"UpdateTime\" DATETIME)");
    const QString oldRow = QStringLiteral("INSERT INTO contactrequest (username,requestDate) VALUES ('old','2001-01-01T00:00:00')");

    QTest::newRow("empty file") << QStringList() << 0;
    QTest::newRow("before request types") << QStringList({oldRequests, oldMessages, oldRow}) << 1;
    QTest::newRow("up to date") << QStringList({requests, messages, privacy, oldRow}) << 1;
    QTest::newRow("message table missing") << QStringList({requests, privacy, oldRow}) << 1;
    // No row is planted here, as the old row needs contactrequest to exist first.
    QTest::newRow("request table missing") << QStringList({messages, privacy}) << 0;
    QTest::newRow("privacy table missing") << QStringList({requests, messages, oldRow}) << 1;
}

void TestDatabaseOperations::schemaIsCompletedAtLogin()
{
    QFETCH(QStringList, before);
    QFETCH(int, requestRows);

    const QString path = file(QStringLiteral("schema-%1").arg(++m_files));
    {
        RawFile raw(path);
        for (const QString& statement : qAsConst(before))
            QVERIFY(raw.exec(statement));
    }

    // Every login runs it; a second run finds nothing to do.
    for (int login = 0; login < 2; ++login) {
        QVERIFY(DatabaseOperations::openDatabase(path));
        operations()->createTables();
        DatabaseOperations::closeDatabase();
    }

    {
        RawFile raw(path);
        QStringList tables = raw.tables();
        tables.sort();
        // Sorted, since the order in which tables are listed is not part of what is tested.
        QCOMPARE(tables, QStringList({"UsersPrivacySettings", "contactrequest", "contactrequestmessage"}));
        // The old tables gain requestType as their last column, in the same order as the ones made
        // new.
        QCOMPARE(raw.columns(QStringLiteral("contactrequest")), RequestColumns);
        QCOMPARE(raw.columns(QStringLiteral("contactrequestmessage")), MessageColumns);
        QCOMPARE(raw.columns(QStringLiteral("UsersPrivacySettings")), PrivacyColumns);
        QCOMPARE(raw.column(QStringLiteral("SELECT username FROM contactrequest")).size(), requestRows);
    }

    // What the schema is for: requests and their messages are kept.
    QVERIFY(DatabaseOperations::openDatabase(path));
    auto ops = operations();
    QVERIFY(ops->insertContactRequest(QStringLiteral("alice"), 2));
    QVERIFY(ops->addRequestMessage(QStringLiteral("alice"), QStringLiteral("hello"), 2));
    // Messages come back flattened into triples of user, message and request type as text.
    QCOMPARE(ops->getAllRequestMessages(), QStringList({"alice", "hello", "2"}));
    QVERIFY(ops->storePrivacySettings(QStringLiteral("alice"), QByteArray("blob")));
    QCOMPARE(ops->getPrivacySettings(QStringLiteral("alice")), QByteArray("blob"));
}

void TestDatabaseOperations::repeatedRequestMovesOnlyTheDate()
{
    const QString path = login(QStringLiteral("repeat"));
    QVERIFY(!path.isEmpty());
    auto ops = operations();
    QVERIFY(!ops->hasContactRequest(QStringLiteral("alice")));
    QVERIFY(ops->insertContactRequest(QStringLiteral("alice"), 1));
    QVERIFY(ops->hasContactRequest(QStringLiteral("alice")));
    // The date is moved far into the past, so a later refresh can be seen.
    RawFile(path).exec(QStringLiteral("UPDATE contactrequest SET requestDate='2001-01-01T00:00:00'"));
    const qint64 old = QDateTime::fromString(QStringLiteral("2001-01-01T00:00:00"), Qt::ISODate).toSecsSinceEpoch();

    // Alice is already there, so this call only moves her date and keeps type 1, as the third
    // value shows.
    QVERIFY(ops->insertContactRequest(QStringLiteral("alice"), 2));
    // Requests come back flattened into triples of user name, date in seconds since the epoch as
    // text, and type.
    const QStringList requests = ops->getContactRequests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(0), QStringLiteral("alice"));
    QVERIFY(requests.at(1).toLongLong() > old);
    QCOMPARE(requests.at(2), QStringLiteral("1"));
}

void TestDatabaseOperations::requestsNewestFirst()
{
    const QString path = login(QStringLiteral("order"));
    auto ops = operations();
    QCOMPARE(ops->getContactRequests(), QStringList());

    RawFile raw(path);
    // Values by position: user name, date and type, with the dates in the form with milliseconds.
    raw.exec(QStringLiteral("INSERT INTO contactrequest VALUES ('older','2010-05-01T10:00:00.000',3)"));
    raw.exec(QStringLiteral("INSERT INTO contactrequest VALUES ('newer','2011-05-01T10:00:00.000',4)"));
    const auto secs = [](const char* text) {
        return QString::number(QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs).toSecsSinceEpoch());
    };
    // Sorted by date, newest first, and each date given back as seconds since the epoch.
    QCOMPARE(ops->getContactRequests(),
             QStringList({"newer", secs("2011-05-01T10:00:00.000"), "4", "older", secs("2010-05-01T10:00:00.000"), "3"}));
}

void TestDatabaseOperations::deletingARequestDeletesItsMessages()
{
    login(QStringLiteral("delete"));
    auto ops = operations();
    // Two users, each with a request and one message, so deleting one of them can be seen to spare
    // the other.
    for (const QString& user : {QStringLiteral("alice"), QStringLiteral("bob")}) {
        QVERIFY(ops->insertContactRequest(user, 1));
        QVERIFY(ops->addRequestMessage(user, user + QStringLiteral(" says hi"), 1));
    }
    // Deleting alice's request also removes her message, while bob's request and message stay.
    QVERIFY(ops->deleteContactRequest(QStringLiteral("alice")));
    QCOMPARE(ops->getContactRequests().value(0), QStringLiteral("bob"));
    QCOMPARE(ops->getContactRequests().size(), 3);
    QCOMPARE(ops->getAllRequestMessages(), QStringList({"bob", "bob says hi", "1"}));

    // Clearing all requests also empties the message table.
    QVERIFY(ops->deleteAllContactRequests());
    QCOMPARE(ops->getContactRequests(), QStringList());
    QCOMPARE(ops->getAllRequestMessages(), QStringList());
}

void TestDatabaseOperations::requestMessages()
{
    const QString path = login(QStringLiteral("messages"));
    auto ops = operations();
    // Messages are stored even for users who have no request; none is inserted here.
    QVERIFY(ops->addRequestMessage(QStringLiteral("alice"), QStringLiteral("first"), 1));
    QVERIFY(ops->addRequestMessage(QStringLiteral("bob"), QStringLiteral("other"), 5));
    QVERIFY(ops->addRequestMessage(QStringLiteral("alice"), QStringLiteral("second"), 1));
    QCOMPARE(ops->getRequestMessages(QStringLiteral("alice")), QStringList({"first", "second"}));
    // All messages come back in the order they were added, across users.
    QCOMPARE(ops->getAllRequestMessages(),
             QStringList({"alice", "first", "1", "bob", "other", "5", "alice", "second", "1"}));
    // Every message id must be a UUID written with braces.
    for (const QString& id : RawFile(path).column(QStringLiteral("SELECT ID FROM contactrequestmessage")))
        QVERIFY2(!QUuid(id).isNull() && id.startsWith(QLatin1Char('{')), qPrintable(id));
}

void TestDatabaseOperations::userNamesAreMatchedAsValues_data()
{
    QTest::addColumn<QString>("user");
    // Names with quotes, SQL text and LIKE wildcards; each must be matched as a plain value.
    QTest::newRow("quote") << QStringLiteral("o'brien");
    QTest::newRow("statement in a name") << QStringLiteral("x') OR ('1'='1");
    QTest::newRow("double quote") << QStringLiteral("say \"hi\"");
    QTest::newRow("wildcards") << QStringLiteral("%_");
}

void TestDatabaseOperations::userNamesAreMatchedAsValues()
{
    QFETCH(QString, user);
    login(QStringLiteral("names"));
    auto ops = operations();
    // Bob's request, message and settings are the control: every step on the odd name must leave
    // them untouched.
    QVERIFY(ops->insertContactRequest(QStringLiteral("bob"), 1));
    QVERIFY(ops->addRequestMessage(QStringLiteral("bob"), QStringLiteral("from bob"), 1));
    QVERIFY(ops->storePrivacySettings(QStringLiteral("bob"), QByteArray("bob's")));

    QVERIFY(!ops->hasContactRequest(user));
    QVERIFY(ops->insertContactRequest(user, 1));
    QVERIFY(ops->hasContactRequest(user));
    QVERIFY(ops->insertContactRequest(user, 2)); // found again, so only touched
    QVERIFY(ops->addRequestMessage(user, QStringLiteral("from them"), 1));
    QCOMPARE(ops->getRequestMessages(user), QStringList({"from them"}));
    QVERIFY(ops->storePrivacySettings(user, QByteArray("theirs")));
    QCOMPARE(ops->getPrivacySettings(user), QByteArray("theirs"));
    QCOMPARE(ops->getPrivacySettings(QStringLiteral("bob")), QByteArray("bob's"));

    QVERIFY(ops->deleteContactRequest(user));
    QVERIFY(!ops->hasContactRequest(user));
    QVERIFY(ops->hasContactRequest(QStringLiteral("bob")));
    QCOMPARE(ops->getRequestMessages(QStringLiteral("bob")), QStringList({"from bob"}));
}

void TestDatabaseOperations::privacySettingsStoredOncePerUser()
{
    const QString path = login(QStringLiteral("privacy"));
    auto ops = operations();
    QCOMPARE(ops->getPrivacySettings(QStringLiteral("alice")), QByteArray());
    QVERIFY(ops->storePrivacySettings(QStringLiteral("alice"), QByteArray("one")));
    // Nine bytes with a zero byte inside; storing again for alice replaces the first value in
    // place.
    QVERIFY(ops->storePrivacySettings(QStringLiteral("alice"), QByteArray("two\0three", 9)));
    QCOMPARE(ops->getPrivacySettings(QStringLiteral("alice")), QByteArray("two\0three", 9));
    // Still one row for alice after two stores.
    QCOMPARE(RawFile(path).column(QStringLiteral("SELECT Username FROM UsersPrivacySettings")), QStringList({"alice"}));
    QCOMPARE(ops->getRecentPrivacyUsers(), QStringList({"alice"}));
}

void TestDatabaseOperations::syncAsksOnlyForStaleUsers_data()
{
    QTest::addColumn<int>("storedHoursAgo"); // -1: never stored
    QTest::addColumn<bool>("asked");
    QTest::newRow("never stored") << -1 << true;
    // Stored 23 hours ago counts as fresh and stored 25 hours ago as stale; neither row tests the
    // hours in between.
    QTest::newRow("stored 23 hours ago") << 23 << false;
    QTest::newRow("stored 25 hours ago") << 25 << true;
}

void TestDatabaseOperations::syncAsksOnlyForStaleUsers()
{
    QFETCH(int, storedHoursAgo);
    QFETCH(bool, asked);

    const QString path = login(QStringLiteral("sync"));
    if (storedHoursAgo >= 0) {
        // A single zero byte as settings, so a row that was not refreshed can be told apart from a
        // fetched tree.
        RawFile(path).exec(QStringLiteral("INSERT INTO UsersPrivacySettings VALUES ('alice', X'00', '%1')")
                               .arg(hoursAgo(storedHoursAgo)));
    }
    FakePrivacyServer server;
    server.known = QStringList({"alice", "bob"});
    operations(server.fetcher())->syncPrivacySettings(QStringList({"alice", "bob"}));

    // One fetch in all, for the stale users only and in the order given; bob has no row, so he is
    // always asked for.
    QCOMPARE(server.asked(), QList<QStringList>({asked ? QStringList({"alice", "bob"}) : QStringList({"bob"})}));
    const QByteArray expected = asked ? privacyTree(QStringLiteral("alice"))->SerializeStructureBinary() : QByteArray(1, '\0');
    auto ops = operations();
    QCOMPARE(ops->getPrivacySettings(QStringLiteral("alice")), expected);
    QCOMPARE(ops->getPrivacySettings(QStringLiteral("bob")), privacyTree(QStringLiteral("bob"))->SerializeStructureBinary());
    // A refresh overwrites alice's row, so she still has exactly one.
    QCOMPARE(RawFile(path).column(QStringLiteral("SELECT Username FROM UsersPrivacySettings WHERE Username='alice'")).size(), 1);
}

void TestDatabaseOperations::syncAsksAgainForUsersTheServerSkipped()
{
    login(QStringLiteral("skipped"));
    FakePrivacyServer server;
    server.known = QStringList({"alice"});
    auto ops = operations(server.fetcher());
    // The server knows only alice, so bob gets no row from the first sync and is the only one
    // asked for by the second.
    ops->syncPrivacySettings(QStringList({"alice", "bob"}));
    ops->syncPrivacySettings(QStringList({"alice", "bob"}));
    QCOMPARE(server.asked(), QList<QStringList>({QStringList({"alice", "bob"}), QStringList({"bob"})}));
    QCOMPARE(ops->getRecentPrivacyUsers(), QStringList({"alice"}));
}

void TestDatabaseOperations::closedDatabaseAnswersNothing()
{
    // No login: cleanup closed the database, so every call below works on nothing.
    FakePrivacyServer server;
    server.known = QStringList({"alice"});
    auto ops = operations(server.fetcher());
    ops->createTables();
    QVERIFY(!ops->insertContactRequest(QStringLiteral("alice"), 1));
    QVERIFY(!ops->hasContactRequest(QStringLiteral("alice")));
    QVERIFY(!ops->touchContactRequest(QStringLiteral("alice")));
    QVERIFY(!ops->deleteContactRequest(QStringLiteral("alice")));
    QVERIFY(!ops->deleteAllContactRequests());
    QVERIFY(!ops->addRequestMessage(QStringLiteral("alice"), QStringLiteral("hi"), 1));
    QCOMPARE(ops->getContactRequests(), QStringList());
    QCOMPARE(ops->getAllRequestMessages(), QStringList());
    QVERIFY(!ops->storePrivacySettings(QStringLiteral("alice"), QByteArray("x")));
    QCOMPARE(ops->getPrivacySettings(QStringLiteral("alice")), QByteArray());
    ops->syncPrivacySettings(QStringList({"alice"}));
    // With no database, the sync never calls the fetcher.
    QCOMPARE(server.asked(), QList<QStringList>());
}

void TestDatabaseOperations::poolThreadAnswersAsTheOwnerThread()
{
    login(QStringLiteral("pool"));
    QVERIFY(operations()->insertContactRequest(QStringLiteral("alice"), 1));
    QVERIFY(operations()->addRequestMessage(QStringLiteral("alice"), QStringLiteral("hi"), 1));

    QThreadPool pool;
    // The pool thread must see the same rows as the test thread, which opened the database.
    QCOMPARE(onPool(pool, [] { return operations()->getContactRequests(); }), operations()->getContactRequests());
    QCOMPARE(onPool(pool, [] { return operations()->getAllRequestMessages(); }), QStringList({"alice", "hi", "1"}));

    // A write on the pool thread must be visible on the test thread.
    QVERIFY(onPool(pool, [] { return operations()->insertContactRequest(QStringLiteral("bob"), 2); }));
    QVERIFY(operations()->hasContactRequest(QStringLiteral("bob")));
    // Deleting from the pool thread also removes alice's message, as it does on the owner thread.
    QVERIFY(onPool(pool, [] { return operations()->deleteContactRequest(QStringLiteral("alice")); }));
    QCOMPARE(operations()->getAllRequestMessages(), QStringList());
}

void TestDatabaseOperations::reusedPoolThreadFollowsTheLogin()
{
    // One thread that never expires, so each job below runs on the same one.
    QThreadPool pool;
    // With one thread that never expires, every job below runs on the same thread, which is what
    // this test needs.
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
    struct Answer
    {
        QThread* thread;
        QStringList requests;
    };
    const auto askOnPool = [&pool] {
        return onPool(pool, [] { return Answer{QThread::currentThread(), operations()->getContactRequests()}; });
    };

    login(QStringLiteral("first-user"));
    QVERIFY(operations()->insertContactRequest(QStringLiteral("from-first"), 1));
    const Answer first = askOnPool();
    QCOMPARE(first.requests.value(0), QStringLiteral("from-first"));

    DatabaseOperations::closeDatabase();
    // A log-out must leave no connection whose name starts with "cnn", including the one made on
    // the pool thread.
    for (const QString& name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.startsWith(QLatin1String("cnn")), qPrintable(name + QStringLiteral(" outlived the log-out")));
    // The same thread, once logged out, gets an empty list rather than rows from the closed file.
    const Answer loggedOut = askOnPool();
    QCOMPARE(loggedOut.thread, first.thread);
    QCOMPARE(loggedOut.requests, QStringList());

    login(QStringLiteral("second-user"));
    QVERIFY(operations()->insertContactRequest(QStringLiteral("from-second"), 1));
    const Answer second = askOnPool();
    QCOMPARE(second.thread, first.thread);
    QCOMPARE(second.requests.value(0), QStringLiteral("from-second"));
    // Three values, one triple: the thread reads the second user's file and sees nothing of the
    // first user's request.
    QCOMPARE(second.requests.size(), 3);
}

void TestDatabaseOperations::syncSpanningALogOutStoresNothing()
{
    const QString firstPath = login(QStringLiteral("sync-first"));
    FakePrivacyServer server;
    server.known = QStringList({"carol"});
    server.block = true;
    QThreadPool pool;
    // The sync runs on a pool thread and blocks inside the fetcher before anything is stored.
    pool.start([&server] { operations(server.fetcher())->syncPrivacySettings(QStringList({"carol"})); });
    // Waits until the fetch is in flight, so the log-out and new login come in between the fetch
    // and its storing.
    QTRY_VERIFY(server.waiting());

    DatabaseOperations::closeDatabase();
    const QString secondPath = login(QStringLiteral("sync-second"));
    // Only now does the fetch answer carol, after the database it started with was closed and
    // another opened.
    server.release();
    pool.waitForDone();

    // The answer that came after the log-out is stored in neither the first user's file nor the
    // second's.
    QCOMPARE(operations()->getPrivacySettings(QStringLiteral("carol")), QByteArray());
    QCOMPARE(RawFile(firstPath).column(QStringLiteral("SELECT Username FROM UsersPrivacySettings")), QStringList());
    QCOMPARE(RawFile(secondPath).column(QStringLiteral("SELECT Username FROM UsersPrivacySettings")), QStringList());
}

QTEST_GUILESS_MAIN(TestDatabaseOperations)
#include "tst_databaseoperations.moc"
