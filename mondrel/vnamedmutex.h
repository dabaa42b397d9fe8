#ifndef VNAMEDMUTEX_H
#define VNAMEDMUTEX_H

#include "mondrel_global.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

// A set of locks addressed by name: lock("alice") blocks while another thread
// holds "alice" and lets other names pass. Recursive for the holding thread.
class MONDREL_EXPORT VNamedMutex
{
public:
    VNamedMutex() = default;
    VNamedMutex(const VNamedMutex&) = delete;
    VNamedMutex& operator=(const VNamedMutex&) = delete;

    void lock(const QString& name);
    // Waits at most ms; false if the name stayed taken.
    bool tryLock(const QString& name, int ms = 0);
    // Only the holding thread releases; anything else is ignored.
    void unlock(const QString& name);

private:
    struct Holder
    {
        Qt::HANDLE thread = nullptr;
        int depth = 0;
    };

    QMutex m_mutex;
    QWaitCondition m_released;
    QHash<QString, Holder> m_held;
};

#endif
