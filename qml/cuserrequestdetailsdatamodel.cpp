/*
 * Turns the stored request messages into rows by user name and reports how many there are to the
 * main plugins list after each load. load may run on any thread: the work is handed to the model's
 * own thread first. getFirstData then reads the first row for QML.
 */
#include "cuserrequestdetailsdatamodel.h"

#include "cmainpluginslist.h"
#include "databaseoperations.h"

#include <QStandardItem>
#include <QStringList>

CUserRequestDetailsDataModel::CUserRequestDetailsDataModel(QObject* parent)
    : CListModel({{UserNameRole, "username"}, {MessageRole, "message"}, {RequestTypeRole, "requestType"}}, parent)
{
}

void CUserRequestDetailsDataModel::setMainPluginsList(CMainPluginsList* list)
{
    m_mainPluginsList = list;
}

QVariant CUserRequestDetailsDataModel::getFirstData()
{
    if (rowCount() == 0)
        return QVariant();
    const QStandardItem* first = item(0);
    // The type goes out as decimal text, so QML gets a list of two strings.
    return QStringList{first->data(UserNameRole).toString(),
                       QString::number(first->data(RequestTypeRole).toInt())};
}

void CUserRequestDetailsDataModel::load()
{
    // When the call is handed to the model's thread, the lambda runs load again there and this
    // call stops.
    if (deferToOwnThread([this] { load(); }))
        return;
    const QStringList messages = DatabaseOperations().getAllRequestMessages();
    QList<QStandardItem*> rows;
    // Entries come flat in threes (user name, message, type), and an incomplete tail is dropped:
    // seven entries give rows at 0 and 3, and i = 6 stops because 8 is not below 7.
    for (int i = 0; i + 2 < messages.size(); i += 3) {
        QStandardItem* item = new QStandardItem(messages.at(i));
        item->setData(messages.at(i + 1), MessageRole);
        // A type that is not a decimal number becomes 0.
        item->setData(messages.at(i + 2).toInt(nullptr, 10), RequestTypeRole);
        rows.append(item);
    }
    replaceRows(rows, Qt::AscendingOrder);
    // Reported also when there are none, so a cleared count reaches the badge.
    if (m_mainPluginsList)
        m_mainPluginsList->updateDirtyDocuments(countName(), rows.size());
}
