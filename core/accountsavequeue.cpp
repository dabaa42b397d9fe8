/*
 * The caller that wins the busy flag drains every waiting request, one save at a time, dropping
 * the lock during each save so others can queue.
 */
#include "accountsavequeue.h"

#include <QMutexLocker>

AccountSaveQueue::AccountSaveQueue(std::function<bool()> tryBegin, std::function<void()> end, SaveJob save)
    : m_tryBegin(std::move(tryBegin))
    , m_end(std::move(end))
    , m_save(std::move(save))
{
}

void AccountSaveQueue::request(const Account& account, bool toServer)
{
    QMutexLocker locker(&m_mutex);
    addLocked(account, toServer);
    // Losing the flag leaves this request to the thread already draining.
    if (!m_tryBegin())
        return;
    while (!m_waiting.isEmpty()) {
        // Front first keeps request order; a merged request keeps its first place.
        const Request next = m_waiting.takeFirst();
        // The save talks to the server and the disk: others may queue meanwhile.
        locker.unlock();
        m_save(next.account, next.toServer);
        locker.relock();
    }
    m_end();
}

int AccountSaveQueue::waitingCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_waiting.size();
}

void AccountSaveQueue::addLocked(const Account& account, bool toServer)
{
    for (Request& waiting : m_waiting) {
        if (waiting.account == account) {
            waiting.toServer = waiting.toServer || toServer;
            return;
        }
    }
    m_waiting.append({account, toServer});
}
