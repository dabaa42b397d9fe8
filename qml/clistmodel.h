#ifndef CLISTMODEL_H
#define CLISTMODEL_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QThread>

#include <functional>

// What the list models published to QML share: one column, role names fixed
// at construction, and rebuilds that views see as one reset. Their rows live
// on the thread that made the model (the GUI thread); work arriving from any
// other thread is queued there first, since views read rows without a lock.
class CListModel : public QStandardItemModel
{
public:
    explicit CListModel(const QHash<int, QByteArray>& roles, QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    // A row whose values can pass to another row without the model noticing,
    // which moving rows in place needs: QStandardItemModel moves no rows.
    class SortedRow : public QStandardItem
    {
    public:
        enum { Type = QStandardItem::UserType + 1 };
        int type() const override { return Type; }
        void takeValues(const QStandardItem& other) { QStandardItem::operator=(other); }
    };

protected:
    // Runs change with the model's signals held back and brackets it with one
    // reset: views rebuild once instead of following every appended row.
    void resetRows(const std::function<void()>& change);
    // Replaces every row by rows (taking ownership), sorted on column 0 in
    // order unless sorted is false. More than ReleaseElsewhereAbove former
    // rows are deleted on a pool thread.
    void replaceRows(const QList<QStandardItem*>& rows, Qt::SortOrder order, bool sorted = true);

    // Freeing this many rows, or entries kept beside them, would hold up the
    // GUI thread for nothing a view shows: they go to runElsewhere.
    static constexpr int ReleaseElsewhereAbove = 2000;
    // Runs job on a pool thread; job touches nothing of the model.
    static void runElsewhere(const std::function<void()>& job);

    // For models kept sorted ascending on column 0's text, made of SortedRows,
    // with the result a stable sort of the whole model would give.
    // The rows whose text equals key: [first, last).
    QPair<int, int> rowsWithText(const QString& key) const;
    // Inserts row where a sort after appending it would put it.
    void insertSorted(SortedRow* row);
    // The row's text changed, every other row is in order: moves the row to
    // its place with one move (rowsMoved; rowsRemoved and rowsInserted when
    // no persistent index holds the row), never a layout change.
    void placeRow(int row);
    // The texts of the rows changed, every other row is in order: puts them
    // in their places with one layout change, comparing no unchanged rows
    // with each other.
    void placeRows(const QList<int>& rows);

    // False on the model's own thread; elsewhere call is queued to that
    // thread and true is returned, so the caller stops there.
    template<typename Call>
    bool deferToOwnThread(Call call)
    {
        if (QThread::currentThread() == thread())
            return false;
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        return true;
    }

private:
    // [first, last) of the rows whose text equals key, counted without the
    // row skipped (none when negative).
    QPair<int, int> equalRange(const QString& key, int skipped) const;
    // Passes the values of rows from .. to one step towards from, and from's
    // to to.
    void rotateValues(int from, int to);
    bool allSortedRows() const;

    QHash<int, QByteArray> m_roles;
};

#endif
