/*
 * Matches arriving records to callers waiting for a given "ID", and holds unmatched records in
 * arrival order until they are taken, expire or are dropped by the caps. One mutex guards the held
 * records, the waiter list and the counters; each public call locks it, and most first drop
 * expired records. A caller registers with expect or takeOrExpect, then blocks in wait. offer
 * completes the waiter or holds the record and returns the announcements to emit, and close
 * completes every waiter with an empty record.
 */
#include "connectioninbox.h"


#include "mondreltimeouts.h"
#include "mondrelwaits.h"

#include <QDeadlineTimer>
#include <QDebug>

// Shared between the waiting thread and offer or close, which fill record and set done under the
// inbox mutex.
struct ConnectionInbox::Waiter
{
    explicit Waiter(const QString& id)
        : id(id)
    {
    }
    QString id;
    bool done = false;
    MtkConfig record;
    QWaitCondition wake;
};

namespace {

// What a held record costs us, near enough for the cap.
qint64 footprint(const MtkConfig& record)
{
    // Example: one entry with a 2-character key and a value of size 10 costs 64 + 32 + 4 + 10 =
    // 110.
    qint64 bytes = 64;
    for (int i = 0; i < record.size(); ++i)
        bytes += 32 + 2 * record.GetKey(i).size() + record.GetValue(i).size();
    return bytes;
}

} // namespace

ConnectionInbox::ConnectionInbox()
{
    m_clock.start();
}

ConnectionInbox::WaiterPtr ConnectionInbox::expect(const QString& id)
{
    QMutexLocker locker(&m_mutex);
    // After close no waiter is registered, so no caller blocks on an ended link.
    if (m_closed)
        return WaiterPtr();
    auto waiter = std::make_shared<Waiter>(id);
    m_waiters.push_back(waiter);
    return waiter;
}

bool ConnectionInbox::take(const QString& id, MtkConfig* out)
{
    QMutexLocker locker(&m_mutex);
    expireLocked();
    return takeLocked(id, out);
}

ConnectionInbox::WaiterPtr ConnectionInbox::takeOrExpect(const QString& id, MtkConfig* held, bool* found)
{
    QMutexLocker locker(&m_mutex);
    expireLocked();
    *found = takeLocked(id, held);
    if (*found || m_closed)
        return WaiterPtr();
    auto waiter = std::make_shared<Waiter>(id);
    m_waiters.push_back(waiter);
    return waiter;
}

MtkConfig ConnectionInbox::wait(const WaiterPtr& waiter, int ms)
{
    if (!waiter)
        return MtkConfig();
    // A negative ms is treated as zero, so the wait only checks once.
    QDeadlineTimer deadline(qMax(ms, 0));
    QMutexLocker locker(&m_mutex);
    while (!waiter->done) {
        if (deadline.hasExpired() || MondrelWaits::isAbandoned()) {
            m_waiters.remove(waiter);
            return MtkConfig();
        }
        // Waits in steps, so an abandoned wait is noticed before the deadline.
        waiter->wake.wait(&m_mutex, QDeadlineTimer(MondrelWaits::stepMs(deadline)));
    }
    MtkConfig out = waiter->record;
    // Cleared so the waiter does not keep a second copy of the record.
    waiter->record = MtkConfig();
    return out;
}

void ConnectionInbox::withdraw(const WaiterPtr& waiter)
{
    QMutexLocker locker(&m_mutex);
    m_waiters.remove(waiter);
}

int ConnectionInbox::waiting() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_waiters.size());
}

QList<ConnectionInbox::Announcement> ConnectionInbox::offer(const MtkConfig& record, const QString& id, bool receiverConnected,
                                                const std::function<bool()>& connectedSince)
{
    QMutexLocker locker(&m_mutex);
    expireLocked();
    // The first matching waiter in registration order gets the record.
    for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
        if ((*it)->id == id) {
            WaiterPtr waiter = *it;
            m_waiters.erase(it);
            waiter->record = record;
            waiter->done = true;
            waiter->wake.wakeAll();
            return QList<Announcement>();
        }
    }
    // While a repeat is pending it announces this one too, after the older ones.
    const bool announceNow = !m_repeatPending && (receiverConnected || connectedSince());
    const qint64 bytes = footprint(record);
    // Pushed at the back, so the front is always the oldest; expireLocked and both caps rely on
    // that.
    m_held.push_back(Held{id, record.gv(QStringLiteral("command")), record, m_clock.elapsed(), bytes, false});
    m_heldBytes += bytes;
    ++m_unannounced;
    while (m_held.size() > static_cast<size_t>(MaxRecords))
        dropOldestLocked("more than 1000 records held");
    // The newest record stays even when it alone exceeds the cap: frames are
    // far smaller than the cap, so this only ever drops older ones.
    while (m_heldBytes > MaxBytes && m_held.size() > 1)
        dropOldestLocked("more than 64 MiB held");
    // A receiver may be in place before its connectNotify has run: then the
    // records held meanwhile go out now, ahead of this one.
    return announceNow ? takeUnannouncedLocked() : QList<Announcement>();
}

void ConnectionInbox::requestRepeat()
{
    QMutexLocker locker(&m_mutex);
    m_repeatPending = true;
}

QList<ConnectionInbox::Announcement> ConnectionInbox::takeUnannounced()
{
    QMutexLocker locker(&m_mutex);
    expireLocked();
    m_repeatPending = false;
    return takeUnannouncedLocked();
}

QList<ConnectionInbox::Announcement> ConnectionInbox::takeUnannouncedLocked()
{
    // From the newest back, since those not announced yet are usually the last few.
    QList<Announcement> out;
    // Stops as soon as every unannounced record has been found.
    for (auto it = m_held.rbegin(); it != m_held.rend() && m_unannounced > 0; ++it) {
        if (!it->announced) {
            it->announced = true;
            --m_unannounced;
            // Prepending restores oldest-first order.
            out.prepend(Announcement(it->id, it->command));
        }
    }
    return out;
}

void ConnectionInbox::close()
{
    QMutexLocker locker(&m_mutex);
    m_closed = true;
    for (const WaiterPtr& waiter : m_waiters) {
        // done without a record makes wait return an empty MtkConfig.
        waiter->done = true;
        waiter->wake.wakeAll();
    }
    m_waiters.clear();
}

void ConnectionInbox::expire()
{
    QMutexLocker locker(&m_mutex);
    expireLocked();
}

void ConnectionInbox::expireLocked()
{
    if (m_held.empty())
        return;
    const qint64 limit = MondrelTimeouts::get().inboxExpiry;
    const qint64 now = m_clock.elapsed();
    // Arrival order lets the scan stop at the first record still young enough.
    while (!m_held.empty() && now - m_held.front().arrivedMs >= limit)
        dropOldestLocked("not taken in time");
}

void ConnectionInbox::dropOldestLocked(const char* why)
{
    // Callers make sure m_held is not empty.
    const Held& oldest = m_held.front();
    qDebug() << "ConnectionInbox: dropping record" << oldest.id << oldest.command << "-" << why;
    m_heldBytes -= oldest.bytes;
    // Keeps m_unannounced equal to the number of held records not yet announced.
    if (!oldest.announced)
        --m_unannounced;
    m_held.pop_front();
}

bool ConnectionInbox::takeLocked(const QString& id, MtkConfig* out)
{
    // Takes the oldest held record with the id.
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        if (it->id == id) {
            *out = it->record;
            m_heldBytes -= it->bytes;
            if (!it->announced)
                --m_unannounced;
            m_held.erase(it);
            return true;
        }
    }
    return false;
}
