/*
 * Exposes one role, "name", and refills the rows through fillNameList from the account's group
 * names, or from an empty list when there is no account.
 */
#include "groupdatamodel.h"

#include "namelist.h"
#include "ombrixaccount.h"
#include "vmainprofile.h"

GroupDataModel::GroupDataModel(QObject* parent)
    : QStandardItemModel(parent)
{
    setItemRoleNames({{NameRole, QByteArrayLiteral("name")}});
}

void GroupDataModel::reload()
{
    const auto account = VMainProfile::instance()->account();
    fillNameList(this, NameRole, account ? account->getGroups() : QStringList());
}
