#ifndef INTERRUPTIBLEREST_H
#define INTERRUPTIBLEREST_H

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <functional>

// A loop thread's rest between its passes, which other threads cut short
// without anyone polling. rest() returns at the deadline, or as soon as
// enough() holds: it asks enough() under the rest's lock before each sleep,
// and wake() takes that lock, so a thread that makes enough() hold and then
// calls wake() is never missed.
class InterruptibleRest
{
public:
    void rest(QDeadlineTimer deadline, const std::function<bool()>& enough);
    void wake();

private:
    QMutex m_mutex;
    QWaitCondition m_woken;
};

#endif
