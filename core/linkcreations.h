#ifndef LINKCREATIONS_H
#define LINKCREATIONS_H

#include "vnamedmutex.h"

#include <QMap>
#include <QMutex>
#include <QString>

#include <functional>

// One link creation per user at a time: the lock a caller holds while a
// link to the user is looked for or made, and the id the routine making it
// leaves for the caller waiting on another thread. Every operation may be
// called from any thread.
class LinkCreations
{
public:
    // Waits for the user's lock at most timeoutMs, and gives up as soon as
    // giveUp() says so, asked every sliceMs: a caller is never stuck behind
    // another thread's creation. Recursive for the holding thread.
    bool lock(const QString& user, int timeoutMs, int sliceMs, const std::function<bool()>& giveUp);
    void unlock(const QString& user);

    // Forgets an earlier routine's answer before a new routine starts.
    void clearResult(const QString& user);
    // The link's id, "" when none could be had.
    void setResult(const QString& user, const QString& connectionId);
    // False while the routine for the user has not answered.
    bool result(const QString& user, QString* connectionId) const;

private:
    VNamedMutex m_locks;
    mutable QMutex m_resultMutex;
    QMap<QString, QString> m_results;
};

#endif
