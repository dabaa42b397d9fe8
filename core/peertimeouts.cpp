/*
 * Keeps one shared PeerTimeouts, made on first use and guarded by its own lock. get hands out a
 * copy, and set overwrites the whole set.
 */
#include "peertimeouts.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& timeoutsLock()
{
    static QMutex lock;
    return lock;
}

PeerTimeouts& currentTimeouts()
{
    static PeerTimeouts timeouts;
    return timeouts;
}

} // namespace

PeerTimeouts PeerTimeouts::get()
{
    QMutexLocker locker(&timeoutsLock());
    return currentTimeouts();
}

void PeerTimeouts::set(const PeerTimeouts& timeouts)
{
    QMutexLocker locker(&timeoutsLock());
    currentTimeouts() = timeouts;
}
