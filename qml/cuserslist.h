#ifndef CUSERSLIST_H
#define CUSERSLIST_H

#include "clistmodel.h"
#include "cmodelenvironment.h"
#include "contactnames.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

// The contact list ("contactsModel"): one row per contact of the logged-in
// account, contacts with an active activity first, then by status (do not
// disturb, away, on-line, off-line), then by display name.
//
// The rows stay in that order between reloads: a changed contact's row moves
// to its place, found by binary search; nothing sorts the whole list again.
// A contact's rows are found through their sort keys, kept by user name.
class CUsersList : public CListModel
{
    Q_OBJECT

public:
    enum Roles {
        UserNameRole = 33,
        FullNameRole = 34,
        UserStatusRole = 35,
        CityRole = 36,
        CountryRole = 37,
        ActivityRole = 38,
        UploadProgressRole = 39,
        DownloadProgressRole = 40
    };

    explicit CUsersList(const CModelEnvironment& environment, QObject* parent = nullptr);

    // Queued entry points: usable from any thread, they return at once and
    // the work runs later on the model's thread.
    void loadContacts();
    void deleteContact(const QString& user);
    // Changes arriving in a burst (every contact changes twice after login)
    // reach the rows in one pass with one sort, not one sort per change. The
    // contact's node is read here, on the caller's thread: the model's
    // thread only finds and places the rows.
    void contactChanged(const QString& user);

    // The sort key of a row: activity flag, status digit, display name.
    static QString sortKey(bool activity, int status, const QString& displayName);

public slots:
    void addUser(QString user);
    void slotContactChanged(QString user);
    void setUploadProgress(QString user, int value);
    void setDownloadProgress(QString user, int value);
    void slotLoadContacts();
    void slotdeleteUser(QString user);

public:
    Q_INVOKABLE void filterUsers(QString filter);

private:
    // The rows showing user, ascending; the model's mutex held.
    QList<int> rowsOf(const QString& user);
    void rememberAllRows();
    // Empties m_rowKeys; a long one is freed on a pool thread.
    void forgetRowKeys();
    // What a change sets in a contact's rows, flat: a burst holds one per
    // contact, made on one thread and freed on another.
    struct RowValues
    {
        // The sort key, which is the row's text.
        QString key;
        QString userName;
        QString fullName;
        int status = 0;
        QString activity;
    };
    // A change of user as read from the contact tree by whoever reported it;
    // unread while contacts is null.
    struct PendingChange
    {
        QString user;
        // The tree read; a change read from another one is read again.
        VDataStructurePtr contacts;
        // Whether that tree held the user.
        bool listed = false;
        RowValues values;
    };
    // Reads what a change sets in a row from the user's node.
    static void readRow(const VDataStructurePtr& node, RowValues& values);
    // Sets values in row with one dataChanged; roles is scratch space, kept
    // from row to row so that its nodes are made once.
    void setRowValues(int row, const RowValues& values, QMap<int, QVariant>& roles);
    // Changes the rows of the users in changes, in the order they first
    // appear there; a later change of a user supersedes an earlier one.
    void applyChanges(const QVector<PendingChange>& changes);
    // Sets the key of user's rows, rows of them, in m_rowKeys.
    void rememberKey(const QString& user, const QString& key, int rows);
    void setProgress(const QString& user, int role, int value);
    void applyPendingChanges();

    CModelEnvironment m_environment;
    // The sort key of each row by user name (a user has more than one row
    // only after addUser for a user listed already).
    QMultiHash<QString, QString> m_rowKeys;
    ContactNames m_names;
    // Orders the slots among themselves; views read rows without it.
    QMutex m_mutex;
    QMutex m_pendingMutex;
    // In the order reported; room for as many as the last burst had.
    QVector<PendingChange> m_pendingChanges;
    int m_lastBurst = 0;
};

#endif
