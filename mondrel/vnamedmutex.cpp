/*
 * Implements locks keyed by name on one internal mutex that guards a hash from each name to its
 * holding thread and depth. A single wait condition wakes every waiter whenever any name is freed,
 * so each waiter loops and rechecks its own name; lock is tryLock with no deadline.
 */
#include "vnamedmutex.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QThread>

void VNamedMutex::lock(const QString& name)
{
    tryLock(name, -1);
}

bool VNamedMutex::tryLock(const QString& name, int ms)
{
    const Qt::HANDLE self = QThread::currentThreadId();
    QDeadlineTimer deadline(ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms));
    QMutexLocker locker(&m_mutex);
    for (;;) {
        auto it = m_held.find(name);
        if (it == m_held.end()) {
            m_held.insert(name, Holder{self, 1});
            return true;
        }
        if (it->thread == self) {
            ++it->depth;
            return true;
        }
        // A wake for some other name, or a false return before the deadline, loops back to
        // recheck; only an expired deadline fails.
        if (!m_released.wait(&m_mutex, deadline) && deadline.hasExpired())
            return false;
    }
}

void VNamedMutex::unlock(const QString& name)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_held.find(name);
    if (it == m_held.end() || it->thread != QThread::currentThreadId()) {
        qDebug() << "VNamedMutex: unlock of" << name << "by a thread that does not hold it";
        return;
    }
    // Depth counts nested acquisitions by the holder, so two locks need two unlocks before other
    // threads are woken.
    if (--it->depth == 0) {
        m_held.erase(it);
        m_released.wakeAll();
    }
}
