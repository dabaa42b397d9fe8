#ifndef THREADHOLD_H
#define THREADHOLD_H

#include <QMetaObject>
#include <QObject>
#include <QSemaphore>

#include <memory>

// Keeps an object's thread busy inside one queued call until released (at
// the latest when the hold goes). The call shares its semaphores: a thread
// woken by the release may still be inside acquire() when the test has
// already returned, and semaphores on the test's stack would then be written
// after their frame is gone.
class ThreadHold
{
public:
    ThreadHold() = default;
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;
    ~ThreadHold() { release(); }

    // True once the thread of context is inside the call.
    bool hold(QObject* context, int timeoutMs = 10000)
    {
        const std::shared_ptr<Gates> gates = m_gates;
        QMetaObject::invokeMethod(
            context,
            [gates] {
                gates->entered.release();
                gates->leave.acquire();
            },
            Qt::QueuedConnection);
        m_held = true;
        return gates->entered.tryAcquire(1, timeoutMs);
    }

    void release()
    {
        if (m_held)
            m_gates->leave.release();
        m_held = false;
    }

private:
    struct Gates
    {
        QSemaphore entered;
        QSemaphore leave;
    };
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
    bool m_held = false;
};

#endif
