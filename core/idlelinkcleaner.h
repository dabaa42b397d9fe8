#ifndef IDLELINKCLEANER_H
#define IDLELINKCLEANER_H

#include <QFuture>
#include <QMutex>
#include <QSemaphore>

#include <atomic>

class ConnectionPool;

// Walks a connection pool on a thread of the global pool while it holds
// entries: drops entries whose link is gone and closes links unused for
// long, one entry at a time with a pause between entries and between walks
// (PeerTimeouts). The walk ends when the pool is empty; the next entry
// added starts it again. start() and stop() may be called from any thread.
class IdleLinkCleaner
{
public:
    explicit IdleLinkCleaner(ConnectionPool& pool);
    // Stops and waits for the walk.
    ~IdleLinkCleaner();

    // Starts the walk unless it runs or the cleaner is stopped.
    void start();
    // Ends the walk at its next pause and waits for it; starts are ignored until resume().
    void stop();
    void resume();
    bool isWalking() const;

private:
    void walk();

    ConnectionPool& m_pool;
    mutable QMutex m_mutex; // the walk's future and its running flag
    QFuture<void> m_walk;
    bool m_walking = false;
    QSemaphore m_stop;      // ends a pause at once
    std::atomic<bool> m_stopping{false};
};

#endif
