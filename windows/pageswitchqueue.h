#ifndef PAGESWITCHQUEUE_H
#define PAGESWITCHQUEUE_H

#include <functional>

// Runs the central pane's page switches one at a time. A switch asked for
// while one runs (by a page the running switch is making, from its
// Component.onCompleted, or by a handler the switch runs into) is held, the
// last one asked for replacing any held before, and runs once the running
// switch has ended; so the page shown is the one asked for last, and a
// switch never runs inside another. GUI thread only.
class PageSwitchQueue
{
public:
    void request(std::function<void()> change)
    {
        if (m_running) {
            m_held = std::move(change);
            return;
        }
        m_running = true;
        change();
        while (m_held) {
            const std::function<void()> next = std::move(m_held);
            m_held = nullptr;
            next();
        }
        m_running = false;
    }

    bool running() const { return m_running; }

private:
    bool m_running = false;
    std::function<void()> m_held;
};

#endif
