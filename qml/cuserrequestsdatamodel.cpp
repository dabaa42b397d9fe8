/*
 * Keeps the pending contact requests as rows sorted newest first by update time. Each load also
 * reloads the details model, so the messages and their count follow. Removals delete from the
 * database and reload after a short timer. addRequest writes on the caller's thread and then loads
 * on the model's thread.
 */
#include "cuserrequestsdatamodel.h"

#include "cuserrequestdetailsdatamodel.h"
#include "databaseoperations.h"
#include "usernames.h"

#include <QStandardItem>
#include <QStringList>
#include <QTimer>

CUserRequestsDataModel::CUserRequestsDataModel(QObject* parent)
    : CListModel({{UserNameRole, "username"}, {UpdateTimeRole, "updateTime"}, {RequestTypeRole, "requestType"}},
                 parent)
{
    // Rows sort by update time rather than by the user name shown, so the descending order in load
    // puts the newest request first.
    setSortRole(UpdateTimeRole);
}

void CUserRequestsDataModel::setDetails(CUserRequestDetailsDataModel* details)
{
    m_details = details;
}

void CUserRequestsDataModel::removeUser(QString user)
{
    if (deferToOwnThread([this, user] { removeUser(user); }))
        return;
    DatabaseOperations().deleteContactRequest(user);
    reloadLater();
}

void CUserRequestsDataModel::acceptContactRequest(QString user, int type)
{
    Q_UNUSED(user);
    Q_UNUSED(type);
}

void CUserRequestsDataModel::denyAllRequests()
{
    if (deferToOwnThread([this] { denyAllRequests(); }))
        return;
    DatabaseOperations().deleteAllContactRequests();
    reloadLater();
}

// The timer has this model as its context, so the pending reload is dropped if the model is
// destroyed first.
void CUserRequestsDataModel::reloadLater()
{
    // On the model's thread: the caller returns at once.
    QTimer::singleShot(ReloadDelayMs, this, [this] { load(); });
}

void CUserRequestsDataModel::load()
{
    if (deferToOwnThread([this] { load(); }))
        return;
    const QStringList requests = DatabaseOperations().getContactRequests();
    QList<QStandardItem*> rows;
    // Entries come in threes (user name, update time, type), and an incomplete last group is
    // dropped.
    for (int i = 0; i + 2 < requests.size(); i += 3) {
        QStandardItem* item = new QStandardItem(requests.at(i));
        // A time that is not a decimal number becomes 0 and sorts last.
        item->setData(requests.at(i + 1).toInt(nullptr, 10), UpdateTimeRole);
        item->setData(requests.at(i + 2).toInt(nullptr, 10), RequestTypeRole);
        rows.append(item);
    }
    replaceRows(rows, Qt::DescendingOrder);
    if (m_details)
        m_details->load();
}

bool CUserRequestsDataModel::addRequest(QString user, QString message, int type)
{
    // Stored on the caller's thread, so the caller learns whether it held;
    // only the rows are rebuilt on the model's thread.
    if (!UserNames::isUsable(user))
        return false;
    DatabaseOperations database;
    // The message is written only after the request was inserted; if either write fails, nothing
    // is reloaded and false is returned.
    if (!database.insertContactRequest(user, type) || !database.addRequestMessage(user, message, type))
        return false;
    // When the model's thread is already the caller's, deferToOwnThread does not take the call, so
    // load runs here directly.
    if (!deferToOwnThread([this] { load(); }))
        load();
    return true;
}
