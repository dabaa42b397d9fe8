/*
 * Fills a standard item model from MainServerCommands::findUser. Each found record becomes one row
 * whose display text and username role hold the lower-cased user name, with full name, city and
 * country in their own roles; the rows are then sorted by the username role.
 */
#include "findusersmodel.h"

#include "mainservercommands.h"
#include "mtkconfig.h"

FindUsersModel::FindUsersModel(QObject* parent)
    : QStandardItemModel(parent)
{
    // Display text is exposed to QML as "displaySort".
    setItemRoleNames({{Qt::DisplayRole, QByteArrayLiteral("displaySort")},
                      {FullNameRole, QByteArrayLiteral("fullName")},
                      {UsernameRole, QByteArrayLiteral("username")},
                      {CityRole, QByteArrayLiteral("city")},
                      {CountryRole, QByteArrayLiteral("country")}});
    setSortRole(UsernameRole);
}

void FindUsersModel::findContacts(QString searchtext)
{
    // Cleared first, so a short text or a failed search leaves the list empty.
    clear();
    // "a" stops here with no request; "ab" is sent.
    if (searchtext.length() < 2)
        return;
    const QList<MtkConfig> found = MainServerCommands::findUser(searchtext);
    if (found.isEmpty())
        return;
    for (const MtkConfig& user : found) {
        const QString name = user.gv(QStringLiteral("username")).toLower();
        auto* item = new QStandardItem(name);
        item->setData(name, UsernameRole);
        item->setData(user.gv(QStringLiteral("fullName")), FullNameRole);
        item->setData(user.gv(QStringLiteral("city")), CityRole);
        item->setData(user.gv(QStringLiteral("country")), CountryRole);
        appendRow(item);
    }
    // Column 0 is sorted by the sort role set in the constructor, the lower-cased name.
    sort(0, Qt::AscendingOrder);
}
