/*
 * Fills the members list from the host's current account at each reload; without an account it
 * ends up empty, since the fill clears first.
 */
#include "groupusersdatamodel.h"

#include "namelist.h"
#include "ombrixaccount.h"
#include "vmainprofile.h"

groupUsersDataModel::groupUsersDataModel(QObject* parent)
    : QStandardItemModel(parent)
{
    // Replaces the default role names, so QML sees only "username" and not "display".
    setItemRoleNames({{UsernameRole, QByteArrayLiteral("username")}});
}

void groupUsersDataModel::reload(const QString& groupName)
{
    const auto account = VMainProfile::instance()->account();
    // Rows of the previous group stay only until this call, because fillNameList clears the model
    // before adding.
    fillNameList(this, UsernameRole, account ? account->getGroupUsers(groupName) : QStringList());
}
