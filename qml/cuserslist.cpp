#include "cuserslist.h"

#include "ombrixaccount.h"
#include "vdatastructure.h"

#include <QHash>
#include <QMap>
#include <QMutexLocker>
#include <QStandardItem>
#include <QVariant>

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

Contact readContact(const VDataStructurePtr& node, bool withActivity)
{
    const MtkConfig record = node->record();
    Contact contact;
    contact.userName = record.gv(QStringLiteral("username"));
    contact.displayName = record.gv(QStringLiteral("fullName"));
    if (contact.displayName.isEmpty())
        contact.displayName = contact.userName;
    contact.status = record.gv(QStringLiteral("status")).toInt(nullptr, 10);
    if (withActivity) {
        // The node's "activities" child is what the path user + "/activities"
        // reaches in the contact tree, the node being that user's.
        const VDataStructurePtr activities = node->getSettingStructure(QStringLiteral("activities"));
        if (activities) {
            const MtkConfig switches = activities->record();
            for (int i = 0; i < switches.size(); ++i) {
                if (switches.GetValue(i) == "1") {
                    contact.activity = switches.GetKey(i);
                    break;
                }
            }
        }
    }
    return contact;
}

QMap<int, QVariant> rowData(const Contact& contact)
{
    const bool active = !contact.activity.isEmpty();
    QMap<int, QVariant> data;
    data.insert(Qt::DisplayRole, CUsersList::sortKey(active, contact.status, contact.displayName));
    data.insert(CUsersList::UserNameRole, contact.userName);
    data.insert(CUsersList::UserStatusRole, contact.status);
    data.insert(CUsersList::FullNameRole, contact.displayName);
    // Always a text: QML would otherwise see undefined until the contact
    // first changes.
    data.insert(CUsersList::ActivityRole, active ? ActivityScheme + contact.activity : QString());
    return data;
}

QStandardItem* newRow(const Contact& contact)
{
    QStandardItem* item = new QStandardItem;
    const QMap<int, QVariant> data = rowData(contact);
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        item->setData(it.value(), it.key());
    item->setData(0, CUsersList::DownloadProgressRole);
    item->setData(0, CUsersList::UploadProgressRole);
    return item;
}

VDataStructurePtr contactsOf(const QSharedPointer<OmbrixAccount>& account)
{
    return account ? account->getContacts() : VDataStructurePtr();
}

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
    return (activity ? QStringLiteral("0") : QStringLiteral("1")) + QString::number(digit) + displayName;
}

void CUsersList::loadContacts()
{
    QMetaObject::invokeMethod(this, "slotLoadContacts", Qt::QueuedConnection);
}

void CUsersList::deleteContact(const QString& user)
{
    QMetaObject::invokeMethod(this, "slotdeleteUser", Qt::QueuedConnection, Q_ARG(QString, user));
}

void CUsersList::contactChanged(const QString& user)
{
    bool first;
    {
        QMutexLocker locker(&m_pendingMutex);
        first = m_pendingChanges.isEmpty();
        m_pendingChanges.insert(user);
    }
    if (first)
        QMetaObject::invokeMethod(this, [this] { applyPendingChanges(); }, Qt::QueuedConnection);
}

void CUsersList::applyPendingChanges()
{
    QSet<QString> users;
    {
        QMutexLocker locker(&m_pendingMutex);
        users.swap(m_pendingChanges);
    }
    if (users.size() == 1) {
        slotContactChanged(*users.begin());
        return;
    }
    QMutexLocker locker(&m_mutex);
    const VDataStructurePtr contacts = contactsOf(m_environment.account());
    if (!contacts)
        return;
    // One walk over the tree instead of a search per contact.
    QHash<QString, VDataStructurePtr> nodes;
    for (int i = 0; i < contacts->count(); ++i) {
        const VDataStructurePtr node = contacts->GetStructureByPos(i);
        const QString name = node ? node->gv(SectionKey) : QString();
        if (users.contains(name) && !nodes.contains(name))
            nodes.insert(name, node);
    }
    bool misplaced = false;
    for (int i = 0; i < rowCount(); ++i) {
        const VDataStructurePtr node = nodes.value(item(i)->data(UserNameRole).toString());
        if (!node)
            continue;
        setItemData(item(i)->index(), rowData(readContact(node, true)));
        misplaced = misplaced || !inOrder(i);
    }
    if (misplaced)
        sort(0, Qt::AscendingOrder);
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
    // A second call for the same user adds a second row, as designed.
    appendRow(newRow(readContact(node, false)));
    sort(0, Qt::AscendingOrder);
}

void CUsersList::slotContactChanged(QString user)
{
    if (deferToOwnThread([this, user] { slotContactChanged(user); }))
        return;
    QMutexLocker locker(&m_mutex);
    VDataStructurePtr node;
    bool looked = false;
    QList<int> changed;
    for (int i = 0; i < rowCount(); ++i) {
        QStandardItem* row = item(i);
        if (row->data(UserNameRole).toString() != user)
            continue;
        if (!looked) {
            const VDataStructurePtr contacts = contactsOf(m_environment.account());
            if (contacts)
                node = contacts->GetStructureByValue(SectionKey, user, false, VDataStructurePtr());
            looked = true;
        }
        if (!node)
            return;
        // One dataChanged for the row; the progress roles stay.
        setItemData(row->index(), rowData(readContact(node, true)));
        changed.append(i);
    }
    bool misplaced = false;
    for (int i : qAsConst(changed))
        misplaced = misplaced || !inOrder(i);
    // Sorting moves the row into place without a reset, which would throw a
    // scrolled contact list back to its top at every status change. A row
    // whose key still fits between its neighbours is where a stable sort
    // would leave it, so the sort is skipped.
    if (misplaced)
        sort(0, Qt::AscendingOrder);
}

bool CUsersList::inOrder(int row) const
{
    const QString key = item(row)->text();
    if (row > 0 && key < item(row - 1)->text())
        return false;
    return row + 1 >= rowCount() || !(item(row + 1)->text() < key);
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
    for (int i = 0; i < rowCount(); ++i) {
        QStandardItem* row = item(i);
        if (row->data(UserNameRole).toString() == user)
            row->setData(value, role);
    }
}

void CUsersList::slotLoadContacts()
{
    if (deferToOwnThread([this] { slotLoadContacts(); }))
        return;
    QMutexLocker locker(&m_mutex);
    QList<QStandardItem*> rows;
    if (const VDataStructurePtr contacts = contactsOf(m_environment.account())) {
        const int count = contacts->count();
        for (int i = 0; i < count; ++i) {
            const VDataStructurePtr node = contacts->GetStructureByPos(i);
            if (!node)
                continue;
            const Contact contact = readContact(node, false);
            if (!contact.userName.isEmpty())
                rows.append(newRow(contact));
        }
    }
    replaceRows(rows, Qt::AscendingOrder);
}

void CUsersList::slotdeleteUser(QString user)
{
    if (deferToOwnThread([this, user] { slotdeleteUser(user); }))
        return;
    QMutexLocker locker(&m_mutex);
    for (int i = rowCount() - 1; i >= 0; --i) {
        if (item(i)->data(UserNameRole).toString() == user)
            removeRow(i);
    }
}

void CUsersList::filterUsers(QString filter)
{
    if (deferToOwnThread([this, filter] { filterUsers(filter); }))
        return;
    QMutexLocker locker(&m_mutex);
    QList<QStandardItem*> rows;
    if (const VDataStructurePtr contacts = contactsOf(m_environment.account())) {
        const QString needle = filter.toLower();
        const int count = contacts->count();
        QList<VDataStructurePtr> nodes;
        nodes.reserve(count);
        // A kept contact's row is filled from the first node named after its
        // user name, as a look-up by "section" finds it; one pass here keeps
        // the filter linear in the number of contacts.
        QHash<QString, VDataStructurePtr> bySection;
        for (int i = 0; i < count; ++i) {
            const VDataStructurePtr node = contacts->GetStructureByPos(i);
            if (!node)
                continue;
            nodes.append(node);
            const QString section = node->gv(SectionKey);
            if (!bySection.contains(section))
                bySection.insert(section, node);
        }
        for (const VDataStructurePtr& node : qAsConst(nodes)) {
            const Contact listed = readContact(node, false);
            if (listed.userName.isEmpty())
                continue;
            const bool kept = filter.isEmpty() || listed.displayName.toLower().contains(needle)
                || listed.userName.toLower().contains(needle);
            if (!kept)
                continue;
            const VDataStructurePtr named = bySection.value(listed.userName);
            rows.append(newRow(named ? readContact(named, true) : listed));
        }
    }
    replaceRows(rows, Qt::AscendingOrder);
}
