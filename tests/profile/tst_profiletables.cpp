/*
 * Checks createProfileTables, which adds the plug-in's "profilegroups" and "profileelements"
 * tables to the database file of the host account's user. Each test starts with the file removed
 * and a message handler collecting every warning, critical or fatal message; cleanup fails the
 * test if any were collected, then closes the host's connection. The helpers read the file through
 * their own named connection, opened and removed on each call, and compare its column layouts, its
 * stored statements or its SHA-256 hash. initTestCase names the user "alice" and hands the fixture
 * host to the VMainProfile singleton; the two tests that change the host or its account put them
 * back.
 */
#include "databaseoperations.h"
#include "isolatedtestmain.h"
#include "profilehost.h"
#include "vmainprofile.h"
#include "vprofileoperations.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Expected statements, blanks included: the double spaces must match what the file stores.
const char ProfileGroups[] =
    R"(CREATE  TABLE "profilegroups" ("ID" VARCHAR PRIMARY KEY  NOT NULL , "Name" VARCHAR, )"
    R"("Description" VARCHAR, "ModifyTime" INTEGER))";
const char ProfileElements[] =
    R"(CREATE TABLE "profileelements" ("ID" VARCHAR PRIMARY KEY  NOT NULL , "Description" VARCHAR, )"
    R"("PrevID" VARCHAR, "IsCover" BOOL, "ModifyTime" INTEGER, "Data" BLOB, "Preview" BLOB))";

// The file keeps a table's statement as it was run, except that SQLite
// writes its opening words as "CREATE TABLE".
QString stored(const char* table, const char* statement)
{
    QString sql = QLatin1String(statement);
    // The pattern is anchored, so "CREATE  TABLE "profilegroups" ..." becomes "CREATE TABLE
    // "profilegroups" ..." while later double spaces, as in "KEY  NOT NULL", stay.
    sql.replace(QRegularExpression(QStringLiteral("^CREATE +TABLE")), QStringLiteral("CREATE TABLE"));
    // The result has the form "name: sql", matching what schema() builds from the file.
    return QLatin1String(table) + QStringLiteral(": ") + sql;
}

// Shared by the handler and the fixture; init empties it before each test.
QStringList warnings;

void noteWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Debug and info lines are ignored; every other message counts against the test.
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings << message;
}

} // namespace

// The plug-in's own tables in the user's database file, made beside the
// host's connection to the same file, and the plug-in's objects before the
// host is there.
class TestProfileTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void freshDatabaseGetsBothTables();
    void aSecondRunChangesNothing();
    void aDatabaseWithTheGroupsTableIsLeftAlone();
    void theHostsConnectionStillWorks();
    void withoutAUserNothingIsMade();
    void beforeTheHostIsSetNothingBreaks();

private:
    // A per-user path; every check looks at alice's file.
    QString fileName() const { return PSettings::GetDatabaseName(QStringLiteral("alice")); }
    // "name|type|notnull|pk" per column, from a connection of the test's own.
    QStringList columns(const QString& table) const;
    // The statements the file keeps for its tables, by name.
    QStringList schema() const;
    QByteArray fileHash() const;

    ProfileHost m_host;
};

void TestProfileTables::initTestCase()
{
    m_host.account->setUserName(QStringLiteral("alice"));
    VMainProfile::instance()->setHost(&m_host);
}

void TestProfileTables::init()
{
    // Removing a missing file is harmless, so each test starts with no database file.
    QFile::remove(fileName());
    warnings.clear();
    qInstallMessageHandler(noteWarnings);
}

void TestProfileTables::cleanup()
{
    // The default handler comes back before the check, so the failure message itself is not
    // collected.
    qInstallMessageHandler(nullptr);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    // The host's connection is closed after every test, so the file is not held open when the next
    // init removes it.
    DatabaseOperations::closeDatabase();
}

QStringList TestProfileTables::columns(const QString& table) const
{
    QStringList found;
    {
        // A connection of its own, named "inspect", so the default connection the code under test
        // uses stays untouched.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(fileName());
        // If the file cannot be opened, the list stays empty.
        if (db.open()) {
            QSqlQuery query(db);
            // table_info rows hold cid, name, type, notnull, dflt_value and pk; columns 1, 2, 3
            // and 5 give e.g. "ID|VARCHAR|1|1".
            query.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
            while (query.next())
                found << QStringLiteral("%1|%2|%3|%4").arg(query.value(1).toString(), query.value(2).toString(),
                                                        query.value(3).toString(), query.value(5).toString());
        }
    }
    // The inner block has already destroyed the handle; removing a connection still in use would
    // log a warning, which the handler would count as a failure.
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return found;
}

QStringList TestProfileTables::schema() const
{
    QStringList found;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(fileName());
        if (db.open()) {
            // Ordered by name, so "profileelements" comes before "profilegroups" in the expected
            // lists.
            QSqlQuery query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name"),
                            db);
            while (query.next())
                found << query.value(0).toString() + QStringLiteral(": ") + query.value(1).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return found;
}

QByteArray TestProfileTables::fileHash() const
{
    QFile file(fileName());
    // A file that cannot be opened gives an empty array, so two missing files compare equal.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void TestProfileTables::freshDatabaseGetsBothTables()
{
    createProfileTables();
    // Only ID is NOT NULL and primary key; every other column reads 0|0.
    QCOMPARE(columns(QStringLiteral("profilegroups")),
             (QStringList{"ID|VARCHAR|1|1", "Name|VARCHAR|0|0", "Description|VARCHAR|0|0", "ModifyTime|INTEGER|0|0"}));
    QCOMPARE(columns(QStringLiteral("profileelements")),
             (QStringList{"ID|VARCHAR|1|1", "Description|VARCHAR|0|0", "PrevID|VARCHAR|0|0", "IsCover|BOOL|0|0",
                          "ModifyTime|INTEGER|0|0", "Data|BLOB|0|0", "Preview|BLOB|0|0"}));
    // The statements as they were run, blanks included.
    QCOMPARE(schema(), (QStringList{stored("profileelements", ProfileElements), stored("profilegroups", ProfileGroups)}));
    // The default connection stays registered, closed.
    QVERIFY(QSqlDatabase::contains());
    // Passing false keeps database() from opening the connection while looking it up, so isOpen
    // reports its real state.
    QVERIFY(!QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).isOpen());
}

void TestProfileTables::aSecondRunChangesNothing()
{
    createProfileTables();
    const QStringList before = schema();
    // Hashing the bytes as well as reading the schema shows that a second run writes nothing at
    // all, not merely nothing different.
    const QByteArray hash = fileHash();
    createProfileTables();
    QCOMPARE(schema(), before);
    QCOMPARE(fileHash(), hash);
}

void TestProfileTables::aDatabaseWithTheGroupsTableIsLeftAlone()
{
    {
        // An older file holding only the groups table, made through a separate connection that is
        // dropped before createProfileTables runs.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(fileName());
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QLatin1String(ProfileGroups)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    createProfileTables();
    // profileelements is not added: a file that already has profilegroups is left as it was.
    QCOMPARE(schema(), QStringList{stored("profilegroups", ProfileGroups)});
}

void TestProfileTables::theHostsConnectionStillWorks()
{
    // The host's own connection is opened first and stays open while the plug-in creates its
    // tables twice.
    QVERIFY(DatabaseOperations::openDatabase(fileName()));
    // The lambda hands back an empty map for any list of names.
    DatabaseOperations operations(nullptr, [](const QStringList&) { return QMap<QString, VDataStructurePtr>(); });
    operations.createTables();
    QVERIFY(operations.insertContactRequest(QStringLiteral("bob"), 0));

    createProfileTables();
    createProfileTables();

    // The request written before is still readable, and a new one can be written through the same
    // connection.
    QVERIFY(operations.hasContactRequest(QStringLiteral("bob")));
    QVERIFY(operations.insertContactRequest(QStringLiteral("carol"), 1));
    QCOMPARE(operations.getContactRequests().size(), 6);
    QVERIFY(schema().contains(stored("profilegroups", ProfileGroups)));
}

void TestProfileTables::withoutAUserNothingIsMade()
{
    // Two cases run in turn: an account without a user name, then no account at all.
    const QSharedPointer<OmbrixAccount> alice = m_host.account;
    m_host.account.reset(new OmbrixAccount);
    createProfileTables();
    m_host.account.reset();
    createProfileTables();
    // alice is put back before the checks, so a failing check still leaves her account for later
    // tests.
    m_host.account = alice;
    QVERIFY(!QFile::exists(fileName()));
    // Neither alice's file nor a file named for an empty user may appear.
    QVERIFY(!QFile::exists(PSettings::GetDatabaseName(QString())));
}

// The host arrives right after loading; a call before it finds no account.
void TestProfileTables::beforeTheHostIsSetNothingBreaks()
{
    VMainProfile* profile = VMainProfile::instance();
    // With no host set, the group calls below find no account.
    profile->setHost(nullptr);
    GroupOperations* groups = profile->groupOperations();
    groups->addGroup(QStringLiteral("friends"));
    groups->selectGroup(QStringLiteral("friends"));
    groups->addUserToGroup(QStringLiteral("bob"), QStringLiteral("friends"));
    const bool renamed = groups->editGroupTitle(QStringLiteral("friends"), QStringLiteral("mates"));
    createProfileTables();
    // The host is restored before any check, so a failure cannot leave later tests without it.
    profile->setHost(&m_host);
    QVERIFY(!renamed);
    // Nothing done without the host shows up once it is back: no rows, no file and no groups in
    // alice's account.
    QCOMPARE(profile->groupModel()->rowCount(), 0);
    QCOMPARE(profile->groupUsersModel()->rowCount(), 0);
    QVERIFY(!QFile::exists(fileName()));
    QVERIFY(m_host.account->getGroups().isEmpty());
}

// QCoreApplication suffices, since nothing here builds a widget.
DOVRECAN_ISOLATED_TEST_MAIN(TestProfileTables, QCoreApplication)

#include "tst_profiletables.moc"
