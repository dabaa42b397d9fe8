#ifndef CONNECTIONINBOX_H
#define CONNECTIONINBOX_H

#include "mtkconfig.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <list>
#include <memory>

// Records of one link kept by "ID" until taken, and the callers waiting for
// one. A waiter claims the first record with its "ID" that arrives after it
// registered; such a record is neither held nor announced. Held records
// expire and are capped, oldest first, so a peer cannot fill our memory.
class ConnectionInbox
{
public:
    static constexpr int MaxRecords = 1000;
    static constexpr qint64 MaxBytes = 64 * 1024 * 1024;

    struct Waiter;
    using WaiterPtr = std::shared_ptr<Waiter>;

    using Announcement = QPair<QString, QString>; // "ID", "command"

    ConnectionInbox();

    // Registers a waiter for id; null once the link has ended.
    WaiterPtr expect(const QString& id);
    // Takes the held record with id, if any.
    bool take(const QString& id, MtkConfig* out);
    // Takes the held record with id into *held, or else registers a waiter
    // for it in the same step, so a record arriving in between is not missed.
    // Null with *found false when the link has ended and nothing is held.
    WaiterPtr takeOrExpect(const QString& id, MtkConfig* held, bool* found);
    // Blocks until the waiter is completed, the link ends or ms pass; a
    // waiter that timed out is withdrawn, so a late record is simply held.
    MtkConfig wait(const WaiterPtr& waiter, int ms);
    void withdraw(const WaiterPtr& waiter);
    // How many callers wait for a record now.
    int waiting() const;

    // Hands the record to its waiter or holds it, and returns what is to be
    // announced now, oldest first: older records not announced yet come out
    // before this one. receiverConnected is what the caller saw just before;
    // connectedSince tells (cheaply, under the lock) whether a receiver has
    // connected since, so a record cannot fall between that look and an
    // announcement repeat.
    QList<Announcement> offer(const MtkConfig& record, const QString& id, bool receiverConnected,
                              const std::function<bool()>& connectedSince);

    // A receiver connected: hold back announcements until the repeat has run,
    // so the early records come out first and in order.
    void requestRepeat();
    // The held records not announced yet, marked announced now.
    QList<Announcement> takeUnannounced();

    // The link ended: wakes every waiter with an empty record. Held records
    // can still be taken until they expire.
    void close();
    void expire();

private:
    struct Held
    {
        QString id;
        QString command;
        MtkConfig record;
        qint64 arrivedMs;
        qint64 bytes;
        bool announced;
    };

    void expireLocked();
    QList<Announcement> takeUnannouncedLocked();
    void dropOldestLocked(const char* why);
    bool takeLocked(const QString& id, MtkConfig* out);

    mutable QMutex m_mutex;
    std::deque<Held> m_held;
    qint64 m_heldBytes = 0;
    int m_unannounced = 0; // held records not announced yet
    std::list<WaiterPtr> m_waiters; // in registration order
    bool m_closed = false;
    bool m_repeatPending = false;
    QElapsedTimer m_clock;
};

#endif
