#include "vprofileoperations.h"

#include "ombrixaccount.h"
#include "psettings.h"
#include "vmainprofile.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// The table definitions as they are stored in the file; kept byte for byte.
const char ProfileGroupsStatement[] =
    R"(CREATE  TABLE "profilegroups" ("ID" VARCHAR PRIMARY KEY  NOT NULL , "Name" VARCHAR, )"
    R"("Description" VARCHAR, "ModifyTime" INTEGER))";
const char ProfileElementsStatement[] =
    R"(CREATE TABLE "profileelements" ("ID" VARCHAR PRIMARY KEY  NOT NULL , "Description" VARCHAR, )"
    R"("PrevID" VARCHAR, "IsCover" BOOL, "ModifyTime" INTEGER, "Data" BLOB, "Preview" BLOB))";

const char SqliteDriver[] = "QSQLITE";

// The default connection, registered once: registering it again would warn
// and cut off whatever still used the old one.
QSqlDatabase defaultConnection()
{
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase existing = QSqlDatabase::database(name, false);
        if (existing.driverName() == QLatin1String(SqliteDriver)) {
            existing.close();
            return existing;
        }
    }
    return QSqlDatabase::addDatabase(QLatin1String(SqliteDriver));
}

} // namespace

VProfileOperations::VProfileOperations(QObject* parent)
    : QObject(parent)
{
}

void createProfileTables()
{
    // Without a logged-in user there is no database of the user's to add to.
    const auto account = VMainProfile::instance()->account();
    if (!account || account->getUserName().isEmpty())
        return;
    QSqlDatabase db = defaultConnection();
    db.setDatabaseName(PSettings::GetDatabaseName(account->getUserName()));
    if (!db.open())
        return;
    if (!db.tables(QSql::Tables).contains(QStringLiteral("profilegroups"), Qt::CaseSensitive)) {
        QSqlQuery query(db);
        query.exec(QLatin1String(ProfileGroupsStatement));
        query.exec(QLatin1String(ProfileElementsStatement));
    }
    db.close();
}
