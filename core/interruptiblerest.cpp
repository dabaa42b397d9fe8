/*
 * Puts a loop thread to sleep until its deadline, or until enough() holds after another thread's
 * wake().
 */
#include "interruptiblerest.h"

#include <QMutexLocker>

void InterruptibleRest::rest(QDeadlineTimer deadline, const std::function<bool()>& enough)
{
    QMutexLocker locker(&m_mutex);
    while (!enough() && !deadline.hasExpired())
        m_woken.wait(&m_mutex, deadline);
}

void InterruptibleRest::wake()
{
    QMutexLocker locker(&m_mutex);
    m_woken.wakeAll();
}
