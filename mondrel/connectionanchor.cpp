/*
 * Forwards io-side events to a MondrelConnection through an anchor that the connection detaches
 * when it is destroyed. Every call takes the recursive lock and does nothing once the owner is
 * null.
 */
#include "connectionanchor.h"

#include "connectioninbox.h"
#include "mondrelconnection.h"

#include <QMutexLocker>

ConnectionAnchor::ConnectionAnchor(MondrelConnection* owner)
    : m_owner(owner)
{
}

void ConnectionAnchor::detach()
{
    QMutexLocker locker(&m_lock);
    m_owner = nullptr;
}

bool ConnectionAnchor::attached() const
{
    QMutexLocker locker(&m_lock);
    return m_owner != nullptr;
}

void ConnectionAnchor::recordArrived(const MtkConfig& record)
{
    QMutexLocker locker(&m_lock);
    // The announcements from admit are emitted while the lock is still held, so the destructor
    // cannot complete in between.
    if (m_owner)
        announce(m_owner->admit(record));
}

void ConnectionAnchor::linkEnded()
{
    QMutexLocker locker(&m_lock);
    if (m_owner)
        m_owner->linkEnded();
}

void ConnectionAnchor::markActive()
{
    QMutexLocker locker(&m_lock);
    if (m_owner)
        m_owner->markActive();
}

void ConnectionAnchor::announceHeld()
{
    QMutexLocker locker(&m_lock);
    if (m_owner)
        announce(m_owner->m_inbox->takeUnannounced());
}

// Callers hold m_lock, which lets the destructor's detach on the same thread clear m_owner
// mid-loop.
void ConnectionAnchor::announce(const QList<QPair<QString, QString>>& announcements)
{
    for (const auto& a : announcements) {
        // A slot may have destroyed the object during the previous emission.
        if (!m_owner)
            return;
        emit m_owner->signalCommandReceived(a.first, a.second);
    }
}
