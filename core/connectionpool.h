#ifndef CONNECTIONPOOL_H
#define CONNECTIONPOOL_H

#include <QList>
#include <QMutex>
#include <QSharedPointer>
#include <QString>

class IVConnection;

// What the pool asks of an entry once it holds it: the link its routine
// made or accepted, and whether that routine still runs.
class ConnectionPoolEntry
{
public:
    virtual ~ConnectionPoolEntry() {}

    virtual QSharedPointer<IVConnection> getConnection() const = 0;
    virtual bool isBusy() const = 0;
};

// The entries of a connection pool and the questions about their links.
// Every operation may be called from any thread; links are closed outside
// the lock, since a close reports the end at once.
class ConnectionPool
{
public:
    using Entry = QSharedPointer<ConnectionPoolEntry>;

    void add(const Entry& entry);
    QList<Entry> snapshot() const;
    // Empties the pool; the caller drops the entries.
    QList<Entry> takeAll();
    int size() const;

    // A connected, authenticated link to the user of the kind the flag names
    // (linkKindFor).
    QSharedPointer<IVConnection> usableLink(const QString& user, bool throughServer) const;
    // The connected, authenticated link with the id, and of the receiver when one is named.
    QSharedPointer<IVConnection> activeLink(const QString& connectionId, const QString& receiver) const;
    void close(const QString& connectionId);
    void closeAll();

    // One step of the idle clean-up, at index or at the last entry when
    // fewer are left: an entry whose link is gone leaves the pool, a link
    // unused for idleCloseSeconds is closed (its entry leaves on a later
    // step), an entry whose routine runs stays. The index looked at; -1
    // once the pool is empty.
    int sweep(int index, int idleCloseSeconds);

private:
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
};

#endif
