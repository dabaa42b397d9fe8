/*
 * Runs IdleLinkCleaner's walk as a QtConcurrent task: start launches it once under the mutex, the
 * walk sweeps the pool from its last entry down with PeerTimeouts pauses, and stop raises a flag
 * and releases the semaphore that ends any pause.
 */
#include "idlelinkcleaner.h"

#include "connectionpool.h"
#include "peertimeouts.h"
#include "threadpoolcapacity.h"

#include <QDebug>
#include <QMutexLocker>
#include <QtConcurrent>

IdleLinkCleaner::IdleLinkCleaner(ConnectionPool& pool)
    : m_pool(pool)
{
}

IdleLinkCleaner::~IdleLinkCleaner()
{
    stop();
}

void IdleLinkCleaner::start()
{
    if (m_stopping.load())
        return;
    QMutexLocker locker(&m_mutex);
    if (m_walking)
        return;
    m_walking = true;
    ensureThreadPoolCapacity();
    m_walk = QtConcurrent::run([this] { walk(); });
}

void IdleLinkCleaner::stop()
{
    m_stopping = true;
    m_stop.release();
    QFuture<void> walk;
    {
        QMutexLocker locker(&m_mutex);
        walk = m_walk;
    }
    // Waited on outside the lock, because the walk takes the mutex before it ends.
    walk.waitForFinished();
}

void IdleLinkCleaner::resume()
{
    m_stopping = false;
    // Drains permits left by stop so that the next walk's pauses are not cut short.
    m_stop.tryAcquire(m_stop.available());
}

bool IdleLinkCleaner::isWalking() const
{
    QMutexLocker locker(&m_mutex);
    return m_walking;
}

void IdleLinkCleaner::walk()
{
    int lastReported = -1;
    for (;;) {
        const PeerTimeouts timeouts = PeerTimeouts::get();
        const int size = m_pool.size();
        if (size != lastReported)
            qDebug().nospace() << "num of threads: " << size;
        lastReported = size;
        for (int index = size - 1; index >= 0; --index) {
            // The loop goes on from the index sweep returns; a negative one ends this pass.
            index = m_pool.sweep(index, timeouts.idleCloseSeconds);
            if (index < 0)
                break;
            // A cleanupStepMs of zero skips the pause; a permit from stop ends the pass.
            if (timeouts.cleanupStepMs > 0 && m_stop.tryAcquire(1, timeouts.cleanupStepMs))
                break;
            if (m_stopping.load())
                break;
        }
        {
            // Under the lock: an entry added after this look starts a new walk.
            QMutexLocker locker(&m_mutex);
            if (m_pool.size() == 0 || m_stopping.load()) {
                m_walking = false;
                return;
            }
        }
        if (m_stop.tryAcquire(1, timeouts.cleanupPassMs)) {
            QMutexLocker locker(&m_mutex);
            m_walking = false;
            return;
        }
    }
}
