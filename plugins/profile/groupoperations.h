#ifndef GROUPOPERATIONS_H
#define GROUPOPERATIONS_H

#include <QObject>
#include <QString>

// The group pages' way to the account's contact groups, published to QML as
// "groupOperations". Each account call takes the host's account afresh, so a
// log-out and new login between two calls is seen; within one operation the
// account changes first, then the shown list is reloaded, then the host is
// asked to save the account. Called on the GUI thread; the questions are
// modal boxes without a parent.
class GroupOperations : public QObject
{
    Q_OBJECT

public:
    explicit GroupOperations(QObject* parent = nullptr);

    Q_INVOKABLE void addGroup(QString groupName);
    Q_INVOKABLE void selectGroup(QString groupName);
    Q_INVOKABLE void deleteGroup(QString groupName);
    Q_INVOKABLE void addUserToGroup(QString username, QString groupName);
    Q_INVOKABLE void deleteUserFromGroup(QString username, QString groupName);
    Q_INVOKABLE bool editGroupTitle(QString oldname, QString newname);

private:
    // True only for Ok; Cancel is the default, and Escape or closing the box
    // count as Cancel.
    static bool confirm(const QString& title, const QString& text);
    static void reloadGroups();
    static void reloadMembers(const QString& groupName);
    static void saveAccount();
};

#endif
