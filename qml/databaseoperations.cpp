/*
 * Runs every statement on the user's local SQLite file through inTransaction. inTransaction takes
 * a Lease for the calling thread's connection, lets only one operation run at a time in the
 * process and wraps the body in a single transaction. Each public method is a lambda body whose
 * result is replaced by the given fallback when no open connection is available. The privacy
 * methods that syncPrivacySettings uses take a login generation, so settings fetched while no
 * connection is held are written only if the same login is still open.
 */
#include "databaseoperations.h"

#include "databaseconnections.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

namespace {

// Table shapes for a new file; the CREATE statements already include requestType, which the ALTER
// statements add to older tables lacking it.
const char CreateContactRequest[] = "CREATE TABLE \"contactrequest\" (\"username\" VARCHAR PRIMARY KEY  NOT NULL , "
                                    "\"requestDate\" DATETIME, \"requestType\" INTEGER)";
const char CreateContactRequestMessage[] = "CREATE TABLE \"contactrequestmessage\" (\"ID\" VARCHAR PRIMARY KEY  NOT NULL , "
                                           "\"username\" VARCHAR, \"message\" VARCHAR, \"requestType\" INTEGER)";
const char CreatePrivacySettings[] = "CREATE  TABLE \"UsersPrivacySettings\" (\"Username\" VARCHAR PRIMARY KEY  NOT NULL , "
                                     "\"Settings\" BLOB, \"UpdateTime\" DATETIME)";
const char AlterContactRequest[] = "ALTER TABLE \"contactrequest\" ADD COLUMN \"requestType\" INTEGER";
const char AlterContactRequestMessage[] = "ALTER TABLE \"contactrequestmessage\" ADD COLUMN \"requestType\" INTEGER";

// Compared with db.tables() and db.record() in createTables to decide what to create or alter.
const char RequestTable[] = "contactrequest";
const char MessageTable[] = "contactrequestmessage";
const char PrivacyTable[] = "UsersPrivacySettings";
const char TypeColumn[] = "requestType";

// Statements whose placeholders are bound by hasRow and touchRequest.
const char SelectRequest[] = "SELECT username FROM contactrequest WHERE (username=:usr)";
const char UpdateRequestDate[] = "UPDATE contactrequest SET requestDate=:tmt WHERE (username=:usr)";
const char SelectPrivacyUser[] = "SELECT Username FROM UsersPrivacySettings WHERE (Username=:usr)";

// Separate from the registry's mutex and taken only after the Lease exists; it is declared after
// the lease, so it is released before the lease ends.
QMutex& statementMutex()
{
    static QMutex mutex;
    return mutex;
}

// Runs body as one transaction on the connection this thread may use, for
// the login of that generation (0: whichever is open).
template<typename Result, typename Body>
Result inTransaction(quint64 generation, Result fallback, Body body)
{
    // The Lease lives until the function returns, so its connection cannot be removed while body
    // runs.
    DatabaseConnections::Lease lease(generation);
    if (!lease.isValid())
        return fallback;
    // One operation at a time in the whole process, so that our own
    // connections to the file never run into SQLite's file lock.
    QMutexLocker locker(&statementMutex());
    // Passing false looks the connection up without opening it; a connection that is not open
    // yields the fallback.
    QSqlDatabase db = QSqlDatabase::database(lease.name(), false);
    if (!db.isOpen())
        return fallback;
    db.transaction();
    Result result = fallback;
    {
        // The query is scoped so that it is destroyed before commit.
        QSqlQuery query(db);
        result = body(db, query);
    }
    // If commit fails, rollback undoes the body's writes, while the value body computed is still
    // returned.
    if (!db.commit())
        db.rollback();
    return result;
}

bool run(QSqlQuery& query, const char* statement)
{
    return query.exec(QLatin1String(statement));
}

// True only when the statement ran and gave at least one row; a failed query counts as no row.
bool hasRow(QSqlQuery& query, const char* statement, const QString& user)
{
    query.prepare(QLatin1String(statement));
    query.bindValue(QStringLiteral(":usr"), user, QSql::In);
    return query.exec() && query.next();
}

// Moves requestDate to now; an UPDATE that matches no row still executes, so this returns true for
// an unknown user.
bool touchRequest(QSqlQuery& query, const QString& user)
{
    query.prepare(QLatin1String(UpdateRequestDate));
    query.bindValue(QStringLiteral(":tmt"), QDateTime::currentDateTime(), QSql::In);
    query.bindValue(QStringLiteral(":usr"), user, QSql::In);
    return query.exec();
}

} // namespace

// The fetcher may be empty, in which case syncPrivacySettings fetches nothing.
DatabaseOperations::DatabaseOperations(QObject* parent, PrivacyFetcher fetcher)
    : QObject(parent)
    , m_fetcher(std::move(fetcher))
{
}

// Both wrappers leave all state to DatabaseConnections.
bool DatabaseOperations::openDatabase(const QString& fileName)
{
    return DatabaseConnections::open(fileName);
}

void DatabaseOperations::closeDatabase()
{
    DatabaseConnections::close();
}

void DatabaseOperations::createTables()
{
    inTransaction(0, false, [](QSqlDatabase& db, QSqlQuery& query) {
        // Each table and column on its own, so that a file missing any one
        // of them is completed and nothing stored is lost.
        const QStringList tables = db.tables(QSql::Tables);
        // A file whose contactrequest lacks requestType gets only the ALTER; one without the table
        // gets the CREATE, which already has the column.
        if (!tables.contains(QLatin1String(RequestTable)))
            run(query, CreateContactRequest);
        else if (!db.record(QLatin1String(RequestTable)).contains(QLatin1String(TypeColumn)))
            run(query, AlterContactRequest);
        if (!tables.contains(QLatin1String(MessageTable)))
            run(query, CreateContactRequestMessage);
        else if (!db.record(QLatin1String(MessageTable)).contains(QLatin1String(TypeColumn)))
            run(query, AlterContactRequestMessage);
        if (!tables.contains(QLatin1String(PrivacyTable)))
            run(query, CreatePrivacySettings);
        return true;
    });
}

QStringList DatabaseOperations::getContactRequests()
{
    // Each row adds three strings, so a list of six holds two requests.
    return inTransaction(0, QStringList(), [](QSqlDatabase&, QSqlQuery& query) {
        QStringList result;
        if (!query.exec(QStringLiteral("SELECT username,requestDate,requestType FROM contactrequest ORDER BY requestDate DESC")))
            return result;
        while (query.next()) {
            // The stored DATETIME is turned into whole seconds since the epoch; a request of type
            // 2 adds its user name, that number and "2".
            result << query.value(0).toString()
                   << QString::number(query.value(1).toDateTime().toSecsSinceEpoch())
                   << QString::number(query.value(2).toInt());
        }
        return result;
    });
}

bool DatabaseOperations::hasContactRequest(const QString& user)
{
    return inTransaction(0, false, [&](QSqlDatabase&, QSqlQuery& query) {
        return hasRow(query, SelectRequest, user);
    });
}

bool DatabaseOperations::insertContactRequest(const QString& user, int type)
{
    // The look-up and the write share one transaction, so that two threads
    // storing the same requester cannot both insert.
    return inTransaction(0, false, [&](QSqlDatabase&, QSqlQuery& query) {
        // Using the same query for both steps keeps them inside the one transaction.
        if (hasRow(query, SelectRequest, user))
            return touchRequest(query, user);
        query.prepare(QStringLiteral("INSERT INTO contactrequest (username,requestDate,requestType) VALUES (:usr,:rd,:rt)"));
        query.bindValue(QStringLiteral(":usr"), user, QSql::In);
        query.bindValue(QStringLiteral(":rd"), QDateTime::currentDateTime(), QSql::In);
        query.bindValue(QStringLiteral(":rt"), type, QSql::In);
        // numRowsAffected above zero confirms that the row was written.
        return query.exec() && query.numRowsAffected() > 0;
    });
}

bool DatabaseOperations::touchContactRequest(const QString& user)
{
    return inTransaction(0, false, [&](QSqlDatabase&, QSqlQuery& query) {
        return touchRequest(query, user);
    });
}

bool DatabaseOperations::deleteContactRequest(const QString& user)
{
    return inTransaction(0, false, [&](QSqlDatabase&, QSqlQuery& query) {
        // The request and all its messages go in one transaction; the result is true whenever a
        // connection was available.
        query.prepare(QStringLiteral("DELETE FROM contactrequest WHERE (username=:usr)"));
        query.bindValue(QStringLiteral(":usr"), user, QSql::In);
        query.exec();
        query.prepare(QStringLiteral("DELETE FROM contactrequestmessage WHERE (username=:usr)"));
        query.bindValue(QStringLiteral(":usr"), user, QSql::In);
        query.exec();
        return true;
    });
}

bool DatabaseOperations::deleteAllContactRequests()
{
    return inTransaction(0, false, [](QSqlDatabase&, QSqlQuery& query) {
        // Empties both tables together; the tables themselves stay.
        query.exec(QStringLiteral("DELETE FROM contactrequest"));
        query.exec(QStringLiteral("DELETE FROM contactrequestmessage"));
        return true;
    });
}

QStringList DatabaseOperations::getRequestMessages(const QString& user)
{
    return inTransaction(0, QStringList(), [&](QSqlDatabase&, QSqlQuery& query) {
        QStringList result;
        // One string per stored message of the user.
        query.prepare(QStringLiteral("SELECT message FROM contactrequestmessage WHERE (username=:usr)"));
        query.bindValue(QStringLiteral(":usr"), user, QSql::In);
        if (!query.exec())
            return result;
        while (query.next())
            result << query.value(0).toString();
        return result;
    });
}

bool DatabaseOperations::addRequestMessage(const QString& user, const QString& message, int type)
{
    return inTransaction(0, false, [&](QSqlDatabase&, QSqlQuery& query) {
        query.prepare(QStringLiteral("INSERT INTO contactrequestmessage (ID,username,message,requestType) "
                                     "VALUES (:iid, :usr,:msg,:rtype)"));
        // A fresh UUID is the primary key, so the same text can be stored twice for one user.
        query.bindValue(QStringLiteral(":iid"), QUuid::createUuid().toString(), QSql::In);
        query.bindValue(QStringLiteral(":usr"), user, QSql::In);
        query.bindValue(QStringLiteral(":msg"), message, QSql::In);
        query.bindValue(QStringLiteral(":rtype"), type, QSql::In);
        return query.exec() && query.numRowsAffected() > 0;
    });
}

QStringList DatabaseOperations::getAllRequestMessages()
{
    return inTransaction(0, QStringList(), [](QSqlDatabase&, QSqlQuery& query) {
        QStringList result;
        // Each row adds user name, message and type as three strings.
        if (!query.exec(QStringLiteral("SELECT username,message,requestType FROM contactrequestmessage")))
            return result;
        while (query.next()) {
            result << query.value(0).toString() << query.value(1).toString()
                   << QString::number(query.value(2).toInt());
        }
        return result;
    });
}

QByteArray DatabaseOperations::getPrivacySettings(const QString& user)
{
    return inTransaction(0, QByteArray(), [&](QSqlDatabase&, QSqlQuery& query) {
        QByteArray result;
        // Username is the table's primary key, so at most one row comes back; with none, or on
        // failure, the result is empty.
        query.prepare(QStringLiteral("SELECT Settings FROM UsersPrivacySettings WHERE (Username=:usr)"));
        query.bindValue(QStringLiteral(":usr"), user, QSql::In);
        if (!query.exec())
            return result;
        while (query.next())
            result = query.value(0).toByteArray();
        return result;
    });
}

bool DatabaseOperations::storePrivacySettings(const QString& user, const QByteArray& settings)
{
    // Generation 0 writes to whichever login is open.
    return storePrivacySettings(user, settings, 0);
}

bool DatabaseOperations::storePrivacySettings(const QString& user, const QByteArray& settings, quint64 generation)
{
    // The look-up and the write share one transaction, so the choice between UPDATE and INSERT
    // rests on the state it writes to.
    return inTransaction(generation, false, [&](QSqlDatabase&, QSqlQuery& query) {
        if (hasRow(query, SelectPrivacyUser, user)) {
            query.prepare(QStringLiteral("UPDATE UsersPrivacySettings SET Settings=:stt, UpdateTime=:utime "
                                         "WHERE (Username=:usr)"));
        } else {
            query.prepare(QStringLiteral("INSERT INTO UsersPrivacySettings (Username,Settings,UpdateTime) "
                                         "VALUES (:usr, :stt,:utime)"));
        }
        // Both statements use the same three placeholders, so one set of bindings serves either.
        query.bindValue(QStringLiteral(":usr"), user, QSql::In);
        query.bindValue(QStringLiteral(":stt"), settings, QSql::In);
        query.bindValue(QStringLiteral(":utime"), QDateTime::currentDateTime(), QSql::In);
        return query.exec() && query.numRowsAffected() > 0;
    });
}

QStringList DatabaseOperations::getRecentPrivacyUsers()
{
    return recentPrivacyUsers(0);
}

QStringList DatabaseOperations::recentPrivacyUsers(quint64 generation)
{
    return inTransaction(generation, QStringList(), [](QSqlDatabase&, QSqlQuery& query) {
        QStringList result;
        if (!query.exec(QStringLiteral("SELECT Username, UpdateTime FROM UsersPrivacySettings")))
            return result;
        const QDateTime now = QDateTime::currentDateTime();
        while (query.next()) {
            // A row stored 23 hours ago plus one day lies in the future and counts as recent; one
            // stored 25 hours ago does not.
            if (query.value(1).toDateTime().addDays(1) > now)
                result << query.value(0).toString();
        }
        return result;
    });
}

void DatabaseOperations::syncPrivacySettings(const QStringList& users)
{
    // The lease here only reads the current generation and is released at the block's end, before
    // the fetch.
    quint64 generation = 0;
    {
        DatabaseConnections::Lease lease;
        if (!lease.isValid())
            return; // logged out: nothing to fill, so nothing to ask for
        generation = lease.generation();
    }

    // Read for the same login that the writes below are tied to.
    const QStringList recent = recentPrivacyUsers(generation);
    QStringList missing;
    for (const QString& user : users) {
        if (!recent.contains(user))
            missing << user;
    }
    // No request goes out when every user is recent or there is no fetcher.
    if (missing.isEmpty() || !m_fetcher)
        return;

    // The request blocks without any connection held; what comes back is
    // stored only if the same login is still open.
    const QMap<QString, VDataStructurePtr> fetched = m_fetcher(missing);
    for (auto it = fetched.constBegin(); it != fetched.constEnd(); ++it) {
        // Null entries are skipped; each store is its own transaction and writes nothing once the
        // generation differs.
        if (it.value())
            storePrivacySettings(it.key(), it.value()->SerializeStructureBinary(), generation);
    }
}
