/*
 * Holds the pool's entries in one list behind a mutex. The lookups and closes walk a copy taken by
 * snapshot, so calls on a link such as isConnected or closeConnection run without the lock held.
 * sweep is the only operation that inspects and removes in one locked step, and it leaves the
 * close and the entry's final release until after the lock.
 */
#include "connectionpool.h"

#include "ivconnection.h"
#include "linkkind.h"

#include <QMutexLocker>

void ConnectionPool::add(const Entry& entry)
{
    QMutexLocker locker(&m_mutex);
    m_entries.append(entry);
}

QList<ConnectionPool::Entry> ConnectionPool::snapshot() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries;
}

QList<ConnectionPool::Entry> ConnectionPool::takeAll()
{
    QList<Entry> taken;
    QMutexLocker locker(&m_mutex);
    // The swap under the lock empties the pool in one step; the caller gets every entry, and they
    // are destroyed outside the lock.
    taken.swap(m_entries);
    return taken;
}

int ConnectionPool::size() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries.size();
}

QSharedPointer<IVConnection> ConnectionPool::usableLink(const QString& user, bool throughServer) const
{
    for (const Entry& entry : snapshot()) {
        const QSharedPointer<IVConnection> link = entry->getConnection();
        // Kinds are compared through linkKindOf and linkKindFor, so the bool flag and the stored
        // connection type are mapped the same way.
        if (link && link->getUserName() == user && linkKindOf(link->getConnectionType()) == linkKindFor(throughServer)
            && link->isConnected() && link->isAuthenticated())
            return link;
    }
    return QSharedPointer<IVConnection>();
}

QSharedPointer<IVConnection> ConnectionPool::activeLink(const QString& connectionId, const QString& receiver) const
{
    if (connectionId.isEmpty())
        return QSharedPointer<IVConnection>();
    // Not merely the first entry with the id: a closed link, or one that
    // belongs to someone else, must not take the record.
    for (const Entry& entry : snapshot()) {
        const QSharedPointer<IVConnection> link = entry->getConnection();
        if (link && link->getConnectionId() == connectionId && link->isConnected() && link->isAuthenticated()
            && (receiver.isEmpty() || link->getUserName() == receiver))
            return link;
    }
    return QSharedPointer<IVConnection>();
}

void ConnectionPool::close(const QString& connectionId)
{
    for (const Entry& entry : snapshot()) {
        const QSharedPointer<IVConnection> link = entry->getConnection();
        if (link && link->getConnectionId() == connectionId)
            link->closeConnection();
    }
}

void ConnectionPool::closeAll()
{
    for (const Entry& entry : snapshot()) {
        if (const QSharedPointer<IVConnection> link = entry->getConnection())
            link->closeConnection();
    }
}

int ConnectionPool::sweep(int index, int idleCloseSeconds)
{
    Entry removed;
    QSharedPointer<IVConnection> idle;
    {
        QMutexLocker locker(&m_mutex);
        // Clamping lets a walker keep stepping as entries leave: with 3 entries and index 5 the
        // step looks at index 2, and an empty pool gives -1.
        if (index >= m_entries.size())
            index = m_entries.size() - 1;
        if (index < 0)
            return -1;
        const Entry entry = m_entries.at(index);
        const QSharedPointer<IVConnection> link = entry->getConnection();
        if (entry->isBusy()) {
            // Its routine still runs.
        } else if (!link || link->isClosed()) {
            // The entry is taken out under the lock but kept alive in removed, so its destructor
            // runs only at the reset after the lock is released.
            removed = m_entries.takeAt(index);
        } else if (link->getIdleTime() >= idleCloseSeconds) {
            // Only marked here; the close happens after the lock, and the entry leaves on a later
            // step once its link reports closed.
            idle = link;
        }
    }
    // Both outside the lock: the entry may die here, on its own thread's terms.
    if (idle)
        idle->closeConnection();
    removed.reset();
    return index;
}
