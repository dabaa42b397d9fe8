#include "clistmodel.h"

#include <QSignalBlocker>
#include <QStandardItem>

CListModel::CListModel(const QHash<int, QByteArray>& roles, QObject* parent)
    : QStandardItemModel(parent)
    , m_roles(roles)
{
}

QHash<int, QByteArray> CListModel::roleNames() const
{
    return m_roles;
}

void CListModel::resetRows(const std::function<void()>& change)
{
    beginResetModel();
    {
        // The reset below tells the views everything; the row signals that
        // QStandardItemModel emits on the way would only make them work twice.
        const QSignalBlocker blocker(this);
        change();
    }
    endResetModel();
}

void CListModel::replaceRows(const QList<QStandardItem*>& rows, Qt::SortOrder order, bool sorted)
{
    resetRows([&] {
        setRowCount(0);
        if (rows.isEmpty())
            return;
        invisibleRootItem()->appendRows(rows);
        if (sorted)
            sort(0, order);
    });
}
