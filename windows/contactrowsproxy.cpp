/*
 * Passes the contact list model through row for row, building each row's text and status picture
 * from the model's own roles and caching one picture per status.
 */
#include "contactrowsproxy.h"

#include "cuserslist.h"
#include "vgraphicsoperations.h"

ContactRowsProxy::ContactRowsProxy(QObject* parent)
    : QIdentityProxyModel(parent)
{
}

QString ContactRowsProxy::statusWord(int status)
{
    switch (status) {
    case 1:
        return tr("Online");
    case 2:
        return tr("Away");
    case 3:
        return tr("Do not disturb");
    default:
        return tr("Offline");
    }
}

QPixmap ContactRowsProxy::statusPicture(int status) const
{
    // The picture of every unknown code is the off-line one: one entry serves them all.
    const int key = status >= 1 && status <= 3 ? status : 0;
    auto found = m_pictures.constFind(key);
    // Built on first request only. The hash is mutable because data() is const.
    if (found == m_pictures.constEnd())
        found = m_pictures.insert(key, QPixmap::fromImage(VGraphicsOperations::statusImage(key, IconSize)));
    return found.value();
}

QVariant ContactRowsProxy::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::DecorationRole)
        return QIdentityProxyModel::data(index, role);
    // A missing status value converts to 0, so the row reads "Offline".
    const int status = QIdentityProxyModel::data(index, CUsersList::UserStatusRole).toInt();
    if (role == Qt::DecorationRole)
        return statusPicture(status);
    const QString user = QIdentityProxyModel::data(index, CUsersList::UserNameRole).toString();
    const QString shown = QIdentityProxyModel::data(index, CUsersList::FullNameRole).toString();
    // User "bob" with full name "Bob Smith" gives "Bob Smith (bob) — Online". An empty full name
    // gives "bob — Online". A full name equal to the user is not repeated.
    QString name = shown.isEmpty() ? user : shown;
    if (!shown.isEmpty() && shown != user)
        name += QStringLiteral(" (") + user + QLatin1Char(')');
    return name + QStringLiteral(" \u2014 ") + statusWord(status);
}
