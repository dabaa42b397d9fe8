/*
 * Keeps one process-wide set of timings behind a mutex; get returns a copy, so a reader never sees
 * a set half replaced by set.
 */
#include "deliverytimings.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& timingsLock()
{
    static QMutex lock;
    return lock;
}

DeliveryTimings& currentTimings()
{
    static DeliveryTimings timings;
    return timings;
}

} // namespace

DeliveryTimings DeliveryTimings::get()
{
    QMutexLocker locker(&timingsLock());
    return currentTimings();
}

void DeliveryTimings::set(const DeliveryTimings& timings)
{
    QMutexLocker locker(&timingsLock());
    currentTimings() = timings;
}
