/*
 * Keeps one process-wide MondrelTimeouts behind a mutex; get returns a copy, so a caller's values
 * stay fixed while set replaces the stored ones.
 */
#include "mondreltimeouts.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& timeoutsLock()
{
    static QMutex lock;
    return lock;
}

MondrelTimeouts& currentTimeouts()
{
    static MondrelTimeouts timeouts;
    return timeouts;
}

} // namespace

MondrelTimeouts MondrelTimeouts::get()
{
    QMutexLocker locker(&timeoutsLock());
    return currentTimeouts();
}

void MondrelTimeouts::set(const MondrelTimeouts& timeouts)
{
    QMutexLocker locker(&timeoutsLock());
    currentTimeouts() = timeouts;
}
