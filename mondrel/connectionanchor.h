#ifndef CONNECTIONANCHOR_H
#define CONNECTIONANCHOR_H

#include "mtkconfig.h"

#include <QRecursiveMutex>

class MondrelConnection;

// The io side's only way into its connection object. Io handlers hold the
// anchor (by shared_ptr), never the object: the object may be destroyed on
// any thread while handlers are pending. Every forwarding call runs under the
// anchor's lock, and the object's destructor detaches under the same lock, so
// a callback either completes against a live object or does nothing. The lock
// is recursive because a slot reached from a callback may destroy the object.
// Only io-side calls go through here: the owner reports a local close
// directly, so a thread never waits for this lock except in the destructor
// (which must wait for a running callback, like any join).
class ConnectionAnchor
{
public:
    explicit ConnectionAnchor(MondrelConnection* owner);

    void detach();
    bool attached() const;

    // Each forwards to the protected operation of the same purpose.
    void recordArrived(const MtkConfig& record);
    void linkEnded();
    void markActive();
    // Announces records held while nobody listened (a receiver connected late).
    void announceHeld();

private:
    void announce(const QList<QPair<QString, QString>>& announcements);

    mutable QRecursiveMutex m_lock;
    MondrelConnection* m_owner;
};

#endif
