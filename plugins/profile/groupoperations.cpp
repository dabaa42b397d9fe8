/*
 * Applies group edits from the interface to the profile's account. Each change goes to the
 * account, then the affected model, either the group list or one group's members, is reloaded, and
 * the account is saved asynchronously through the host. Deletions first ask through a modal Ok or
 * Cancel dialog; member changes and renames stop without reload or save when there is no account
 * or the account refuses.
 */
#include "groupoperations.h"

#include "ivhost.h"
#include "ombrixaccount.h"
#include "usernames.h"
#include "vmainprofile.h"

#include <QMessageBox>

GroupOperations::GroupOperations(QObject* parent)
    : QObject(parent)
{
}

void GroupOperations::addGroup(QString groupName)
{
    // A refused name is not reported: the reload shows the unchanged list.
    if (const auto account = VMainProfile::instance()->account())
        account->createGroup(groupName);
    // Reload and save run even when there is no account or the name was refused.
    reloadGroups();
    saveAccount();
}

void GroupOperations::selectGroup(QString groupName)
{
    reloadMembers(groupName);
}

void GroupOperations::deleteGroup(QString groupName)
{
    // Cancel or closing the dialog leaves the account untouched.
    if (!confirm(tr("Delete group"), tr("Do you want to delete this group?")))
        return;
    if (const auto account = VMainProfile::instance()->account())
        account->deleteGroup(groupName);
    reloadGroups();
    saveAccount();
}

void GroupOperations::addUserToGroup(QString username, QString groupName)
{
    // A name that UserNames::isUsable rejects is dropped silently before the account is touched.
    if (!UserNames::isUsable(username))
        return;
    const auto account = VMainProfile::instance()->account();
    if (!account || !account->addUserToGroup(username, groupName))
        return;
    reloadMembers(groupName);
    saveAccount();
}

void GroupOperations::deleteUserFromGroup(QString username, QString groupName)
{
    if (!confirm(tr("Delete user"), tr("Do you want to delete this user from group?")))
        return;
    const auto account = VMainProfile::instance()->account();
    if (!account || !account->deleteUserFromGroup(username, groupName))
        return;
    reloadMembers(groupName);
    saveAccount();
}

bool GroupOperations::editGroupTitle(QString oldname, QString newname)
{
    const auto account = VMainProfile::instance()->account();
    // False with no reload or save, so the caller can tell a refused rename.
    if (!account || !account->changeGroupName(oldname, newname))
        return false;
    reloadGroups();
    saveAccount();
    return true;
}

bool GroupOperations::confirm(const QString& title, const QString& text)
{
    // Cancel is the default button, so pressing Enter does not confirm a deletion.
    return QMessageBox::question(nullptr, title, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Ok;
}

void GroupOperations::reloadGroups()
{
    VMainProfile::instance()->groupModel()->reload();
}

void GroupOperations::reloadMembers(const QString& groupName)
{
    VMainProfile::instance()->groupUsersModel()->reload(groupName);
}

void GroupOperations::saveAccount()
{
    // Without a host the save is skipped.
    if (IVHost* host = VMainProfile::instance()->host())
        host->saveAccountAsync();
}
