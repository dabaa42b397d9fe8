/*
 * Queues live in one hash under one mutex, keyed by kind and receiver. A batch comes back empty
 * only once its queue is empty, and that call removes the queue, so the next enqueue reports a new
 * one.
 */
#include "pendingsends.h"

#include "linkkind.h"

#include <QMutexLocker>

QString PendingSends::key(const QString& receiver, bool throughServer)
{
    // The kind's number comes before the receiver, so one receiver has a separate key for each
    // kind.
    return QString::number(int(linkKindFor(throughServer))) + receiver;
}

bool PendingSends::isWaiting(const QString& receiver, bool kind) const
{
    QMutexLocker locker(&m_mutex);
    return m_queues.contains(key(receiver, kind));
}

bool PendingSends::enqueue(const QString& receiver, bool kind, const Send& send)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_queues.find(key(receiver, kind));
    const bool fresh = it == m_queues.end();
    if (fresh)
        it = m_queues.insert(key(receiver, kind), QList<Send>());
    it->append(send);
    return fresh;
}

QList<PendingSends::Send> PendingSends::takeBatch(const QString& receiver, bool kind)
{
    QList<Send> batch;
    QMutexLocker locker(&m_mutex);
    const auto it = m_queues.find(key(receiver, kind));
    if (it == m_queues.end())
        return batch;
    // Removed under the lock: a record queued after this starts a new job.
    if (it->isEmpty())
        m_queues.erase(it);
    else
        batch.swap(*it);
    return batch;
}
