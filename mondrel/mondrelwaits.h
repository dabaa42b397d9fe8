#ifndef MONDRELWAITS_H
#define MONDRELWAITS_H

#include "mondrel_global.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

// The program's way out. Once it begins to log out or quit it abandons the
// library's blocking waits: the ones in progress end as failed, as at their
// time-out, and so do the ones begun afterwards, until the next login
// resumes them. Nothing on the way out then waits for a server that has
// stopped answering. Waits look at this at least every PollMs.
class MONDREL_EXPORT MondrelWaits
{
public:
    static constexpr int PollMs = 100;

    static void abandon();
    static void resume();
    static bool isAbandoned();

    // The next step of a wait for deadline: its rest, at most PollMs.
    static int stepMs(const QDeadlineTimer& deadline);

    // (socket.*wait)(ms) in steps, for waitForReadyRead or waitForBytesWritten,
    // which leave the socket as it was when a step runs out: false when the
    // deadline passed, the waits were abandoned or the socket closed.
    static bool waitForSocket(QAbstractSocket& socket, const QDeadlineTimer& deadline,
                              bool (QAbstractSocket::*wait)(int));

    // condition.wait_until(lock, deadline, ready) in steps: false when the
    // deadline passed or the waits were abandoned before ready() held.
    template<typename Clock, typename Duration, typename Ready>
    static bool waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                          const std::chrono::time_point<Clock, Duration>& deadline, Ready ready)
    {
        while (!ready()) {
            if (isAbandoned() || Clock::now() >= deadline)
                return false;
            condition.wait_until(lock, std::min<std::chrono::time_point<Clock, Duration>>(
                                           deadline, Clock::now() + std::chrono::milliseconds(PollMs)));
        }
        return true;
    }
};

#endif
