#include "cuserslist.h"

#include "ombrixaccount.h"
#include "vdatastructure.h"

#include <QDebug>
#include <QHash>
#include <QMap>
#include <QMutexLocker>
#include <QStandardItem>
#include <QVarLengthArray>
#include <QVariant>
#include <QVector>

#include <algorithm>

namespace {

const QString SectionKey = QStringLiteral("section");
const QString ActivityScheme = QStringLiteral("activity:/");

QHash<int, QByteArray> roles()
{
    return {{Qt::DisplayRole, "displaySort"},
            {CUsersList::UserNameRole, "username"},
            {CUsersList::FullNameRole, "fullName"},
            {CUsersList::UserStatusRole, "userStatus"},
            {CUsersList::CityRole, "city"},
            {CUsersList::CountryRole, "country"},
            {CUsersList::ActivityRole, "activity"},
            {CUsersList::UploadProgressRole, "uploadprogress"},
            {CUsersList::DownloadProgressRole, "downloadprogress"}};
}

// What a row shows of a contact node.
struct Contact
{
    QString userName;
    QString displayName;
    int status = 0;
    // The first activity switched on, or empty.
    QString activity;
};

// The first activity switched on in the node's "activities" child, which is
// what the path user + "/activities" reaches in the contact tree.
QString firstActivity(const VDataStructurePtr& node)
{
    const VDataStructurePtr activities = node->GetStructureByValue(SectionKey, QStringLiteral("activities"));
    if (!activities)
        return QString();
    const MtkConfig switches = activities->record();
    for (int i = 0; i < switches.size(); ++i) {
        if (switches.GetValue(i) == "1")
            return switches.GetKey(i);
    }
    return QString();
}

Contact readContact(const VDataStructurePtr& node, bool withActivity)
{
    const MtkConfig record = node->record();
    Contact contact;
    contact.userName = record.gv(QStringLiteral("username"));
    contact.displayName = record.gv(QStringLiteral("fullName"));
    if (contact.displayName.isEmpty())
        contact.displayName = contact.userName;
    contact.status = record.gv(QStringLiteral("status")).toInt(nullptr, 10);
    if (withActivity)
        contact.activity = firstActivity(node);
    return contact;
}

Contact listedContact(const ContactNames::Entry& entry)
{
    Contact contact;
    contact.userName = entry.userName;
    contact.displayName = entry.displayName;
    contact.status = entry.status;
    return contact;
}

// Every role a row holds, with the values of a row no contact filled yet.
CListModel::SortedRow makePrototype()
{
    CListModel::SortedRow row;
    row.setData(QString(), Qt::DisplayRole);
    row.setData(QString(), CUsersList::UserNameRole);
    row.setData(0, CUsersList::UserStatusRole);
    row.setData(QString(), CUsersList::FullNameRole);
    // Always a text: QML would otherwise see undefined until the contact
    // first changes.
    row.setData(QString(), CUsersList::ActivityRole);
    row.setData(0, CUsersList::DownloadProgressRole);
    row.setData(0, CUsersList::UploadProgressRole);
    return row;
}

CListModel::SortedRow* newRow(const Contact& contact)
{
    // A new row starts as a copy of the prototype's values, so filling it
    // changes values in place instead of growing its list role by role.
    static const CListModel::SortedRow prototype = makePrototype();
    CListModel::SortedRow* item = new CListModel::SortedRow;
    item->takeValues(prototype);
    const bool active = !contact.activity.isEmpty();
    item->setData(CUsersList::sortKey(active, contact.status, contact.displayName), Qt::DisplayRole);
    item->setData(contact.userName, CUsersList::UserNameRole);
    item->setData(contact.status, CUsersList::UserStatusRole);
    item->setData(contact.displayName, CUsersList::FullNameRole);
    if (active)
        item->setData(ActivityScheme + contact.activity, CUsersList::ActivityRole);
    return item;
}

VDataStructurePtr contactsOf(const QSharedPointer<OmbrixAccount>& account)
{
    return account ? account->getContacts() : VDataStructurePtr();
}

// Up to this many changed rows move one by one; more are placed with one
// layout change, which costs a pass over the list instead of a move each.
const int MaxSingleMoves = 8;

// A burst of more than one change per this many rows finds its rows by one
// pass over the list rather than a search per user.
const int ScanFactor = 32;

} // namespace

CUsersList::CUsersList(const CModelEnvironment& environment, QObject* parent)
    : CListModel(roles(), parent)
    , m_environment(environment)
{
}

QString CUsersList::sortKey(bool activity, int status, const QString& displayName)
{
    // Only the four known codes have a digit of their own. Anything else, the
    // "-1" of a status not fetched yet included, sorts with the off-line
    // contacts, as the page shows it; a two-character digit would put such
    // contacts above the on-line ones.
    const int digit = status >= 0 && status <= 3 ? 9 - status : 9;
    // Made in one allocation: a burst after login makes one per contact.
    QString key;
    key.reserve(2 + displayName.size());
    key += QLatin1Char(activity ? '0' : '1');
    key += QLatin1Char(char('0' + digit));
    key += displayName;
    return key;
}

void CUsersList::loadContacts()
{
    QMetaObject::invokeMethod(this, "slotLoadContacts", Qt::QueuedConnection);
}

void CUsersList::deleteContact(const QString& user)
{
    QMetaObject::invokeMethod(this, "slotdeleteUser", Qt::QueuedConnection, Q_ARG(QString, user));
}

void CUsersList::readRow(const VDataStructurePtr& node, RowValues& values)
{
    const Contact contact = readContact(node, true);
    const bool active = !contact.activity.isEmpty();
    values.key = sortKey(active, contact.status, contact.displayName);
    values.userName = contact.userName;
    values.fullName = contact.displayName;
    values.status = contact.status;
    // Always a text: QML would otherwise see undefined until the contact
    // first changes.
    values.activity = active ? ActivityScheme + contact.activity : QString();
}

void CUsersList::setRowValues(int row, const RowValues& values, QMap<int, QVariant>& roles)
{
    roles[Qt::DisplayRole] = values.key;
    roles[UserNameRole] = values.userName;
    roles[UserStatusRole] = values.status;
    roles[FullNameRole] = values.fullName;
    roles[ActivityRole] = values.activity;
    // One dataChanged for the row; the progress roles stay.
    setItemData(index(row, 0), roles);
}

void CUsersList::contactChanged(const QString& user)
{
    const VDataStructurePtr contacts = contactsOf(m_environment.account());
    bool first;
    {
        // Read under the queue's lock: whoever reports a change of user last
        // read the node after every write reported before, so the newest
        // values are the ones left for the rows.
        QMutexLocker locker(&m_pendingMutex);
        first = m_pendingChanges.isEmpty();
        if (first)
            m_pendingChanges.reserve(m_lastBurst);
        m_pendingChanges.append(PendingChange());
        PendingChange& pending = m_pendingChanges.last();
        pending.user = user;
        pending.contacts = contacts;
        const VDataStructurePtr node =
            contacts ? contacts->GetStructureByValue(SectionKey, user, false, VDataStructurePtr()) : VDataStructurePtr();
        pending.listed = !node.isNull();
        if (node)
            readRow(node, pending.values);
    }
    if (first)
        QMetaObject::invokeMethod(this, [this] { applyPendingChanges(); }, Qt::QueuedConnection);
}

void CUsersList::applyPendingChanges()
{
    QVector<PendingChange> pending;
    {
        QMutexLocker locker(&m_pendingMutex);
        pending.swap(m_pendingChanges);
        m_lastBurst = pending.size();
    }
    QMutexLocker locker(&m_mutex);
    applyChanges(pending);
    if (pending.size() > ReleaseElsewhereAbove) {
        auto* done = new QVector<PendingChange>;
        done->swap(pending);
        runElsewhere([done] { delete done; });
    }
}

QList<int> CUsersList::rowsOf(const QString& user)
{
    const QStringList keys = m_rowKeys.values(user);
    QList<int> rows;
    QStringList searched;
    for (const QString& key : keys) {
        if (searched.contains(key))
            continue;
        searched.append(key);
        const QPair<int, int> range = rowsWithText(key);
        for (int i = range.first; i < range.second; ++i) {
            if (item(i)->data(UserNameRole).toString() == user)
                rows.append(i);
        }
    }
    if (rows.size() != keys.size()) {
        // The keys and the rows disagree: trust the rows.
        qWarning() << "CUsersList: the row index missed" << user << "; rebuilding it";
        rememberAllRows();
        rows.clear();
        for (int i = 0; i < rowCount(); ++i) {
            if (item(i)->data(UserNameRole).toString() == user)
                rows.append(i);
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CUsersList::rememberAllRows()
{
    m_rowKeys.clear();
    for (int i = 0; i < rowCount(); ++i)
        m_rowKeys.insert(item(i)->data(UserNameRole).toString(), item(i)->text());
}

void CUsersList::forgetRowKeys()
{
    if (m_rowKeys.size() <= ReleaseElsewhereAbove) {
        m_rowKeys.clear();
        return;
    }
    auto* old = new QMultiHash<QString, QString>;
    old->swap(m_rowKeys);
    runElsewhere([old] { delete old; });
}

void CUsersList::applyChanges(const QVector<PendingChange>& changes)
{
    const VDataStructurePtr contacts = contactsOf(m_environment.account());
    if (!contacts)
        return;
    struct Change
    {
        QString user;
        QVarLengthArray<int, 2> rows;
        RowValues values;
    };
    // Per user: the last entry of changes naming it, and the change made of
    // that, once its node is found; -1 while its rows are not met yet, -2
    // when the contact tree no longer holds it (its rows then stay unchanged).
    struct User
    {
        int latest;
        int change;
    };
    QHash<QString, User> users;
    users.reserve(changes.size());
    for (int i = 0; i < changes.size(); ++i) {
        const auto found = users.find(changes.at(i).user);
        if (found == users.end())
            users.insert(changes.at(i).user, User{i, -1});
        else
            found->latest = i;
    }
    QVector<Change> applied;
    applied.reserve(users.size());
    auto changeFor = [&](int latest) {
        const PendingChange& change = changes.at(latest);
        // Read where the change was reported, from the tree still shown.
        if (change.contacts == contacts) {
            if (!change.listed)
                return -2;
            applied.append(Change{change.user, {}, change.values});
            return applied.size() - 1;
        }
        const VDataStructurePtr node =
            contacts->GetStructureByValue(SectionKey, change.user, false, VDataStructurePtr());
        if (!node)
            return -2;
        applied.append(Change{change.user, {}, RowValues()});
        readRow(node, applied.last().values);
        return applied.size() - 1;
    };
    // Finding a user's rows reads about two dozen scattered rows; for a burst
    // that touches a good part of the list, reading each row's user name
    // once and looking it up costs less.
    if (users.size() > MaxSingleMoves && users.size() * ScanFactor > rowCount()) {
        for (int i = 0; i < rowCount(); ++i) {
            const auto found = users.find(item(i)->data(UserNameRole).toString());
            if (found == users.end() || found->change == -2)
                continue;
            if (found->change == -1)
                found->change = changeFor(found->latest);
            if (found->change >= 0)
                applied[found->change].rows.append(i);
        }
    } else {
        for (const PendingChange& change : changes) {
            User& user = users[change.user];
            if (user.change != -1)
                continue;
            user.change = -2;
            const QList<int> rows = rowsOf(change.user);
            if (rows.isEmpty())
                continue;
            user.change = changeFor(user.latest);
            for (int i = 0; user.change >= 0 && i < rows.size(); ++i)
                applied[user.change].rows.append(rows.at(i));
        }
    }
    int changedRows = 0;
    bool distinctRows = true;
    QSet<QString> keys;
    for (const Change& change : qAsConst(applied)) {
        changedRows += change.rows.size();
        distinctRows = distinctRows && change.rows.size() == 1 && changedRows <= MaxSingleMoves
            && !keys.contains(change.values.key);
        if (distinctRows)
            keys.insert(change.values.key);
    }
    QMap<int, QVariant> roles;
    // Rows that end with equal keys must keep their former order among
    // themselves, which moving them one by one does not promise.
    if (distinctRows && changedRows <= MaxSingleMoves) {
        for (const Change& change : qAsConst(applied)) {
            // Each move shifts other rows: look the row up again.
            const int row = rowsOf(change.user).value(0, -1);
            if (row < 0)
                continue;
            setRowValues(row, change.values, roles);
            m_rowKeys.replace(change.user, change.values.key);
            placeRow(row);
        }
        return;
    }
    QList<int> changed;
    changed.reserve(changedRows);
    for (const Change& change : qAsConst(applied)) {
        for (int row : change.rows) {
            setRowValues(row, change.values, roles);
            changed.append(row);
        }
        rememberKey(change.user, change.values.key, change.rows.size());
    }
    placeRows(changed);
    if (applied.size() > ReleaseElsewhereAbove) {
        // Their values are the rows' own now; freeing the rest is no work
        // for the GUI thread.
        auto* done = new QPair<QVector<Change>, QHash<QString, User>>;
        done->first.swap(applied);
        done->second.swap(users);
        runElsewhere([done] { delete done; });
    }
}

void CUsersList::rememberKey(const QString& user, const QString& key, int rows)
{
    if (rows == 1) {
        m_rowKeys.replace(user, key);
        return;
    }
    m_rowKeys.remove(user);
    for (int i = 0; i < rows; ++i)
        m_rowKeys.insert(user, key);
}

void CUsersList::addUser(QString user)
{
    if (deferToOwnThread([this, user] { addUser(user); }))
        return;
    QMutexLocker locker(&m_mutex);
    const VDataStructurePtr contacts = contactsOf(m_environment.account());
    if (!contacts)
        return;
    const VDataStructurePtr node = contacts->GetStructureByValue(SectionKey, user, false, VDataStructurePtr());
    if (!node)
        return;
    // A second call for the same user adds a second row: callers add a user once.
    SortedRow* row = newRow(readContact(node, false));
    m_rowKeys.insert(user, row->text());
    insertSorted(row);
}

void CUsersList::slotContactChanged(QString user)
{
    if (deferToOwnThread([this, user] { slotContactChanged(user); }))
        return;
    QMutexLocker locker(&m_mutex);
    PendingChange change;
    change.user = user;
    applyChanges({change});
}

void CUsersList::setUploadProgress(QString user, int value)
{
    if (deferToOwnThread([this, user, value] { setUploadProgress(user, value); }))
        return;
    setProgress(user, UploadProgressRole, value);
}

void CUsersList::setDownloadProgress(QString user, int value)
{
    if (deferToOwnThread([this, user, value] { setDownloadProgress(user, value); }))
        return;
    setProgress(user, DownloadProgressRole, value);
}

void CUsersList::setProgress(const QString& user, int role, int value)
{
    QMutexLocker locker(&m_mutex);
    for (int row : rowsOf(user))
        item(row)->setData(value, role);
}

void CUsersList::slotLoadContacts()
{
    if (deferToOwnThread([this] { slotLoadContacts(); }))
        return;
    QMutexLocker locker(&m_mutex);
    QList<QStandardItem*> rows;
    forgetRowKeys();
    for (const ContactNames::Entry& entry : m_names.refresh(contactsOf(m_environment.account()))) {
        if (entry.userName.isEmpty())
            continue;
        rows.append(newRow(listedContact(entry)));
        m_rowKeys.insert(entry.userName, rows.last()->text());
    }
    replaceRows(rows, Qt::AscendingOrder);
}

void CUsersList::slotdeleteUser(QString user)
{
    if (deferToOwnThread([this, user] { slotdeleteUser(user); }))
        return;
    QMutexLocker locker(&m_mutex);
    const QList<int> rows = rowsOf(user);
    for (int i = rows.size() - 1; i >= 0; --i)
        removeRow(rows.at(i));
    m_rowKeys.remove(user);
}

void CUsersList::filterUsers(QString filter)
{
    if (deferToOwnThread([this, filter] { filterUsers(filter); }))
        return;
    QMutexLocker locker(&m_mutex);
    QList<QStandardItem*> rows;
    forgetRowKeys();
    const VDataStructurePtr contacts = contactsOf(m_environment.account());
    const QString needle = filter.toLower();
    for (const ContactNames::Entry& entry : m_names.refresh(contacts)) {
        if (entry.userName.isEmpty() || !entry.matches(needle))
            continue;
        // A kept contact's row is filled from the first node named after its
        // user name, as a look-up by "section" finds it.
        const VDataStructurePtr named = contacts->GetStructureByValue(SectionKey, entry.userName, false,
                                                                      VDataStructurePtr());
        Contact contact = listedContact(entry);
        if (named == entry.node)
            contact.activity = firstActivity(named);
        else if (named)
            contact = readContact(named, true);
        rows.append(newRow(contact));
        m_rowKeys.insert(entry.userName, rows.last()->text());
    }
    replaceRows(rows, Qt::AscendingOrder);
}
