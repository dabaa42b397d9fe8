/*
 * Serialises link creation per user with a named mutex, and passes each creation's outcome between
 * threads through a map behind its own mutex.
 */
#include "linkcreations.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

bool LinkCreations::lock(const QString& user, int timeoutMs, int sliceMs, const std::function<bool()>& giveUp)
{
    QDeadlineTimer deadline(timeoutMs);
    // Each try waits at most one slice, or less near the deadline: timeoutMs 1000 and sliceMs 300
    // give waits of about 300, 300, 300 and then 100 before false is returned.
    while (!m_locks.tryLock(user, static_cast<int>(qMin<qint64>(sliceMs, deadline.remainingTime())))) {
        if (deadline.hasExpired() || (giveUp && giveUp()))
            return false;
    }
    return true;
}

void LinkCreations::unlock(const QString& user)
{
    m_locks.unlock(user);
}

void LinkCreations::clearResult(const QString& user)
{
    QMutexLocker locker(&m_resultMutex);
    m_results.remove(user);
}

void LinkCreations::setResult(const QString& user, const QString& connectionId)
{
    QMutexLocker locker(&m_resultMutex);
    m_results.insert(user, connectionId);
}

bool LinkCreations::result(const QString& user, QString* connectionId) const
{
    QMutexLocker locker(&m_resultMutex);
    const auto found = m_results.constFind(user);
    if (found == m_results.constEnd())
        return false;
    *connectionId = found.value();
    return true;
}
