/*
 * Holds the plug-ins' operation pages and user-operation pages in two name-keyed maps under one
 * mutex. The add methods fill the maps and the look-ups read them from any thread. The load
 * methods copy a map under the lock, build one item per record with pageRow and replace the
 * model's rows, sorted by position on the interface. Loading operation pages also hands every
 * record, shown or not, to the main plug-ins list.
 */
#include "cpluginslist.h"

#include "cmainpluginslist.h"

#include <QMutexLocker>
#include <QStandardItem>

namespace {

// Sets every role the list exposes. The group title, main-pane flag and left-pane source are set
// only for operation pages, so a user page reads them as empty.
QStandardItem* pageRow(const VPluginUIPlug& record, bool userOperation)
{
    QStandardItem* item = new QStandardItem(record.title);
    item->setData(record.name, CPluginsList::NameRole);
    item->setData(record.title, CPluginsList::TitleRole);
    item->setData(record.description, CPluginsList::DescriptionRole);
    item->setData(userOperation, CPluginsList::IsUserPluginRole);
    item->setData(record.positionOnInterface, CPluginsList::PositionOnInterfaceRole);
    item->setData(record.group, CPluginsList::GroupRole);
    if (!userOperation) {
        item->setData(record.group, CPluginsList::GroupTitleRole);
        item->setData(record.showInMainPane, CPluginsList::ShowInMainPaneRole);
        item->setData(record.leftPaneQmlSource, CPluginsList::LeftPaneQmlSourceRole);
    }
    return item;
}

} // namespace

CPluginsList::CPluginsList(QObject* parent)
    : CListModel({{NameRole, "name"},
                  {TitleRole, "title"},
                  {DescriptionRole, "description"},
                  {IsUserPluginRole, "isUserPlugin"},
                  {GroupTitleRole, "groupTitle"},
                  {PositionOnInterfaceRole, "positionOnInterface"},
                  {GroupRole, "group"},
                  {ShowInMainPaneRole, "showInMainPane"},
                  {LeftPaneQmlSourceRole, "leftPaneQmlSource"}},
                 parent)
{
    // Rows are ordered by positionOnInterface, ascending as the load methods ask.
    setSortRole(PositionOnInterfaceRole);
}

void CPluginsList::setMainPluginsList(CMainPluginsList* list)
{
    m_mainPluginsList = list;
}

void CPluginsList::store(Records& records, const QList<VPluginUIPlug>& list)
{
    // QMap::insert replaces the record already kept under the same name.
    for (const VPluginUIPlug& record : list)
        records.insert(record.name, record);
}

CPluginsList::Records CPluginsList::copy(const Records& records) const
{
    // Returns a copy, so the rows are built without holding the lock.
    QMutexLocker locker(&m_recordsMutex);
    return records;
}

void CPluginsList::addOperationsWidgets(QString frameName, QList<VPluginUIPlug> records)
{
    Q_UNUSED(frameName);
    QMutexLocker locker(&m_recordsMutex);
    store(m_operations, records);
}

void CPluginsList::addUserOperationsWidgets(QString frameName, QList<VPluginUIPlug> records)
{
    Q_UNUSED(frameName);
    QMutexLocker locker(&m_recordsMutex);
    store(m_userOperations, records);
}

void CPluginsList::loadOperationsWidgets()
{
    // When deferToOwnThread answers true the call has been handed on, and this one stops.
    if (deferToOwnThread([this] { loadOperationsWidgets(); }))
        return;
    const Records records = copy(m_operations);
    if (records.isEmpty()) {
        // Nothing to show: the main list keeps what it has.
        replaceRows({}, Qt::AscendingOrder, false);
        return;
    }
    QList<QStandardItem*> rows;
    for (const VPluginUIPlug& record : records) {
        // Pages flagged not to show in the list are still passed to the main plug-ins list below.
        if (record.showInPluginsList)
            rows.append(pageRow(record, false));
    }
    if (m_mainPluginsList)
        m_mainPluginsList->load(records);
    replaceRows(rows, Qt::AscendingOrder);
}

void CPluginsList::loadUserOperationsWidgets()
{
    if (deferToOwnThread([this] { loadUserOperationsWidgets(); }))
        return;
    QList<QStandardItem*> rows;
    for (const VPluginUIPlug& record : copy(m_userOperations))
        rows.append(pageRow(record, true));
    replaceRows(rows, Qt::AscendingOrder, !rows.isEmpty());
}

VPluginUIPlug CPluginsList::getOperationWidget(QString name) const
{
    QMutexLocker locker(&m_recordsMutex);
    return m_operations.value(name);
}

VPluginUIPlug CPluginsList::getUserOperationWidget(QString name) const
{
    QMutexLocker locker(&m_recordsMutex);
    return m_userOperations.value(name);
}

QString CPluginsList::firstUserOperationName() const
{
    QMutexLocker locker(&m_recordsMutex);
    // QMap::first is the entry with the smallest name, so "first" is alphabetical, not the order
    // the pages were added.
    return m_userOperations.isEmpty() ? QString() : m_userOperations.first().name;
}

QString CPluginsList::firstOperationName() const
{
    QMutexLocker locker(&m_recordsMutex);
    return m_operations.isEmpty() ? QString() : m_operations.first().name;
}
