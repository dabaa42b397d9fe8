/*
 * Lists the names the logged-in account follows, one row per name with the name also in
 * UserNameRole, sorted ascending. load rebuilds the full list; filterResults keeps names
 * containing the filter regardless of case.
 */
#include "cyoufollow.h"

#include "ombrixaccount.h"

#include <QStandardItem>

CYouFollow::CYouFollow(const CModelEnvironment& environment, QObject* parent)
    : CListModel({{CYouFollow::UserNameRole, "username"}}, parent)
    , m_environment(environment)
{
}

void CYouFollow::load()
{
    filterResults(QString());
}

void CYouFollow::filterResults(QString filter)
{
    // Called off the model's thread, it reposts itself there and returns.
    if (deferToOwnThread([this, filter] { filterResults(filter); }))
        return;
    const QString needle = filter.toLower();
    QList<QStandardItem*> rows;
    if (const QSharedPointer<OmbrixAccount> account = m_environment.account()) {
        for (const QString& name : account->getPeopleYouFollow()) {
            // For example, filter "An" keeps "joanna", and an empty filter keeps every name.
            if (!needle.isEmpty() && !name.toLower().contains(needle))
                continue;
            QStandardItem* item = new QStandardItem(name);
            item->setData(name, UserNameRole);
            rows.append(item);
        }
    }
    replaceRows(rows, Qt::AscendingOrder);
}
