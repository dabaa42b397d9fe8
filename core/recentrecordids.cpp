/*
 * Remembers, for each case-folded sender, its last PerSender IDs in a set for lookup and a deque
 * for age. Once Senders senders are held, a new sender evicts the one least recently used. One
 * mutex guards every call.
 */
#include "recentrecordids.h"

#include <QMutexLocker>

bool RecentRecordIds::firstTime(const QString& sender, const QString& id)
{
    const QString key = sender.toCaseFolded();
    QMutexLocker locker(&m_mutex);
    if (!m_bySender.contains(key) && m_bySender.size() >= Senders) {
        auto oldest = m_bySender.begin();
        for (auto it = m_bySender.begin(); it != m_bySender.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_bySender.erase(oldest);
    }
    Seen& seen = m_bySender[key];
    seen.lastUse = ++m_uses;
    if (seen.ids.contains(id))
        return false;
    seen.ids.insert(id);
    seen.order.push_back(id);
    // With PerSender at 1000, the 1001st new ID of a sender pushes out that sender's oldest one.
    if (static_cast<int>(seen.order.size()) > PerSender) {
        seen.ids.remove(seen.order.front());
        seen.order.pop_front();
    }
    return true;
}

void RecentRecordIds::clear()
{
    QMutexLocker locker(&m_mutex);
    m_bySender.clear();
}
