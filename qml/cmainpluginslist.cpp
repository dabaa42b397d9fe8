/*
 * Fills the main tool bar's model from the plug-in records that are marked for the plug-ins list
 * and keeps each row's unsaved-documents badge current. Rows are ordered by position on the
 * interface; load replaces them all, and updateDirtyDocuments edits badges in place and reports
 * their sum.
 */
#include "cmainpluginslist.h"

#include "ivplugin.h"
#include "vsignalsdispatcher.h"

#include <QStandardItem>

namespace {

// A record whose plug-in is missing has nothing unsaved to show.
int badgeOf(const VPluginUIPlug& record)
{
    return record.plugin ? record.plugin->getDirtyDocumentsCount(record.name) : 0;
}

} // namespace

CMainPluginsList::CMainPluginsList(const CModelEnvironment& environment, QObject* parent)
    : CListModel({{NameRole, "name"},
                  {TitleRole, "title"},
                  {DescriptionRole, "description"},
                  {IsUserPluginRole, "isUserPlugin"},
                  {GroupTitleRole, "groupTitle"},
                  {PositionOnInterfaceRole, "positionOnInterface"},
                  {DirtyDocumentsCountRole, "dirtyDocumentsCount"},
                  {GroupRole, "group"},
                  {ShowInMainPaneRole, "showInMainPane"},
                  {LeftPaneQmlSourceRole, "leftPaneQmlSource"}},
                 parent)
    , m_environment(environment)
{
    // With this sort role, replaceRows skips its own text sort and lets the model sort after the
    // rows are added.
    setSortRole(PositionOnInterfaceRole);
}

void CMainPluginsList::load(QMap<QString, VPluginUIPlug> records)
{
    if (deferToOwnThread([this, records] { load(records); }))
        return;
    QList<QStandardItem*> rows;
    for (const VPluginUIPlug& record : qAsConst(records)) {
        if (!record.showInPluginsList)
            continue;
        // The title is also the display text; the group goes into two roles.
        QStandardItem* item = new QStandardItem(record.title);
        item->setData(record.name, NameRole);
        item->setData(record.title, TitleRole);
        item->setData(record.description, DescriptionRole);
        // Rows made here are never user plug-ins.
        item->setData(false, IsUserPluginRole);
        item->setData(record.group, GroupTitleRole);
        item->setData(record.positionOnInterface, PositionOnInterfaceRole);
        item->setData(badgeOf(record), DirtyDocumentsCountRole);
        item->setData(record.group, GroupRole);
        item->setData(record.showInMainPane, ShowInMainPaneRole);
        item->setData(record.leftPaneQmlSource, LeftPaneQmlSourceRole);
        rows.append(item);
    }
    // With no records at all, nothing is sorted; the rows are only cleared.
    replaceRows(rows, Qt::AscendingOrder, !records.isEmpty());
}

void CMainPluginsList::updateDirtyDocuments(QString name, int count)
{
    if (deferToOwnThread([this, name, count] { updateDirtyDocuments(name, count); }))
        return;
    // The total counts every row, the updated ones with their new count: badges 2 and 3, with the
    // first set to 5, give 8.
    int total = 0;
    for (int i = 0; i < rowCount(); ++i) {
        QStandardItem* row = item(i);
        if (row->data(NameRole).toString() == name)
            row->setData(count, DirtyDocumentsCountRole);
        total += row->data(DirtyDocumentsCountRole).toInt();
    }
    // Only the signal: the total is not an event the plug-ins are told of.
    if (VSignalsDispatcher* dispatcher = m_environment.dispatcher())
        dispatcher->setTotalDirtyDocumentsCount(total);
}
