#include "clistmodel.h"

#include <QPersistentModelIndex>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QVector>
#include <QtConcurrent>

#include <algorithm>
#include <vector>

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

void CListModel::runElsewhere(const std::function<void()>& job)
{
    QtConcurrent::run(job);
}

namespace {

// The rows in the order QStandardItemModel::sort(0, order) gives them (a
// stable sort on the display role, plain string comparison), when every
// row's display value is text; false, leaving them, when one is not.
bool sortByText(QList<QStandardItem*>* rows, Qt::SortOrder order)
{
    struct Keyed
    {
        QString text;
        QStandardItem* row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(rows->size()));
    for (QStandardItem* row : qAsConst(*rows)) {
        const QVariant value = row->data(Qt::DisplayRole);
        if (value.userType() != QMetaType::QString)
            return false;
        keyed.push_back({value.toString(), row});
    }
    if (order == Qt::AscendingOrder)
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.text < b.text; });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return b.text < a.text; });
    for (int i = 0; i < rows->size(); ++i)
        (*rows)[i] = keyed[size_t(i)].row;
    return true;
}

} // namespace

void CListModel::replaceRows(const QList<QStandardItem*>& rows, Qt::SortOrder order, bool sorted)
{
    // Rows put in place before they are added, not sorted by the model: its
    // sort leaves each row's remembered position stale, and every later
    // look-up of a row (a change, a removal, clearing the list) then scans
    // for it, which makes a list of n rows cost n squared.
    QList<QStandardItem*> ordered = rows;
    const bool inOrder = !sorted || (sortRole() == Qt::DisplayRole && sortByText(&ordered, order));
    resetRows([&] {
        // A long list leaves whole and is deleted on a pool thread: deleting
        // tens of thousands of rows would hold up the GUI thread for nothing
        // a view shows. The rows taken out belong to no model any more.
        if (rowCount() > ReleaseElsewhereAbove && columnCount() == 1) {
            const auto* old = new QList<QStandardItem*>(invisibleRootItem()->takeColumn(0));
            runElsewhere([old] {
                qDeleteAll(*old);
                delete old;
            });
            setRowCount(0);
            setColumnCount(1);
        } else {
            setRowCount(0);
        }
        if (ordered.isEmpty())
            return;
        invisibleRootItem()->appendRows(ordered);
        if (!inOrder)
            sort(0, order);
    });
}

namespace {

// The first of n positions for which before(i) is false, before(i) being
// true for a prefix of them.
template<typename Before>
int partitionPoint(int n, Before before)
{
    int low = 0;
    int high = n;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (before(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

QPair<int, int> CListModel::rowsWithText(const QString& key) const
{
    return equalRange(key, -1);
}

QPair<int, int> CListModel::equalRange(const QString& key, int skipped) const
{
    // Positions count the rows other than skipped.
    auto text = [this, skipped](int i) { return item(skipped < 0 || i < skipped ? i : i + 1)->text(); };
    const int rows = skipped < 0 ? rowCount() : rowCount() - 1;
    const int first = partitionPoint(rows, [&](int i) { return text(i) < key; });
    const int last = first + partitionPoint(rows - first, [&](int i) { return !(key < text(first + i)); });
    return {first, last};
}

void CListModel::insertSorted(SortedRow* row)
{
    // A stable sort leaves an appended row behind those with its text.
    insertRow(rowsWithText(row->text()).second, row);
}

void CListModel::placeRow(int row)
{
    // Among rows of equal text a stable sort keeps the row where it stood.
    const QPair<int, int> equal = equalRange(item(row)->text(), row);
    const int target = qBound(equal.first, row, equal.second);
    if (target == row)
        return;
    // With no persistent index on the row, taking it out and putting it back
    // shifts pointers once instead of passing values along every row between.
    bool held = false;
    for (const QModelIndex& index : persistentIndexList())
        held = held || index.row() == row;
    if (!held) {
        insertRow(target, takeRow(row));
        return;
    }
    if (item(row)->type() != SortedRow::Type || item(target)->type() != SortedRow::Type) {
        sort(0, Qt::AscendingOrder);
        return;
    }
    beginMoveRows(QModelIndex(), row, row, QModelIndex(), target > row ? target + 1 : target);
    rotateValues(row, target);
    endMoveRows();
}

void CListModel::rotateValues(int from, int to)
{
    SortedRow moving;
    moving.takeValues(*item(from));
    const int step = to > from ? 1 : -1;
    for (int i = from; i != to; i += step)
        static_cast<SortedRow*>(item(i))->takeValues(*item(i + step));
    static_cast<SortedRow*>(item(to))->takeValues(moving);
}

bool CListModel::allSortedRows() const
{
    for (int i = 0; i < rowCount(); ++i) {
        if (item(i)->type() != SortedRow::Type)
            return false;
    }
    return true;
}

void CListModel::placeRows(const QList<int>& rows)
{
    const int count = rowCount();
    QVector<bool> changed(count, false);
    struct Moved
    {
        QString key;
        int row;
        bool operator<(const Moved& other) const
        {
            return key < other.key || (key == other.key && row < other.row);
        }
    };
    QVector<Moved> moved;
    for (int row : rows) {
        if (row < 0 || row >= count || changed.at(row))
            continue;
        changed[row] = true;
        moved.append({item(row)->text(), row});
    }
    std::sort(moved.begin(), moved.end());
    QVector<int> unchanged;
    unchanged.reserve(count - moved.size());
    for (int i = 0; i < count; ++i) {
        if (!changed.at(i))
            unchanged.append(i);
    }

    // What a stable sort gives, ordering by text and then by former row: the
    // unchanged rows are in that order already, so each changed row only
    // needs its place among them.
    QVector<int> order;
    order.reserve(count);
    int next = 0;
    for (const Moved& m : qAsConst(moved)) {
        const int before = next + partitionPoint(unchanged.size() - next, [&](int i) {
            const int row = unchanged.at(next + i);
            const QString key = item(row)->text();
            return key < m.key || (key == m.key && row < m.row);
        });
        while (next < before)
            order.append(unchanged.at(next++));
        order.append(m.row);
    }
    while (next < unchanged.size())
        order.append(unchanged.at(next++));

    bool same = true;
    for (int i = 0; i < count && same; ++i)
        same = order.at(i) == i;
    if (same)
        return;
    if (!allSortedRows()) {
        sort(0, Qt::AscendingOrder);
        return;
    }

    emit layoutAboutToBeChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
    QVector<int> newRow(count);
    for (int i = 0; i < count; ++i)
        newRow[order.at(i)] = i;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(this->index(newRow.at(index.row()), index.column()));
    // Row i takes the values of former row order[i], one cycle at a time.
    QVector<bool> done(count, false);
    for (int start = 0; start < count; ++start) {
        if (done.at(start) || order.at(start) == start)
            continue;
        SortedRow held;
        held.takeValues(*item(start));
        for (int i = start;;) {
            done[i] = true;
            const int source = order.at(i);
            if (source == start) {
                static_cast<SortedRow*>(item(i))->takeValues(held);
                break;
            }
            static_cast<SortedRow*>(item(i))->takeValues(*item(source));
            i = source;
        }
    }
    changePersistentIndexList(from, to);
    emit layoutChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
}
