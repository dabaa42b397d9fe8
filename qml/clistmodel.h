#ifndef CLISTMODEL_H
#define CLISTMODEL_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QStandardItemModel>
#include <QThread>

#include <functional>

class QStandardItem;

// What the list models published to QML share: one column, role names fixed
// at construction, and rebuilds that views see as one reset. Their rows live
// on the thread that made the model (the GUI thread); work arriving from any
// other thread is queued there first, since views read rows without a lock.
class CListModel : public QStandardItemModel
{
public:
    explicit CListModel(const QHash<int, QByteArray>& roles, QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

protected:
    // Runs change with the model's signals held back and brackets it with one
    // reset: views rebuild once instead of following every appended row.
    void resetRows(const std::function<void()>& change);
    // Replaces every row by rows (taking ownership), sorted on column 0 in
    // order unless sorted is false.
    void replaceRows(const QList<QStandardItem*>& rows, Qt::SortOrder order, bool sorted = true);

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
    QHash<int, QByteArray> m_roles;
};

#endif
