/*
 * Keeps the process-wide abandon flag in an atomic and runs socket waits in short steps, checking
 * the deadline, the flag and the socket's state before each step.
 */
#include "mondrelwaits.h"

#include <QtGlobal>

#include <atomic>

namespace {
std::atomic<bool> g_abandoned{false};
} // namespace

void MondrelWaits::abandon()
{
    g_abandoned = true;
}

void MondrelWaits::resume()
{
    g_abandoned = false;
}

bool MondrelWaits::isAbandoned()
{
    return g_abandoned.load();
}

bool MondrelWaits::waitForSocket(QAbstractSocket& socket, const QDeadlineTimer& deadline,
                                 bool (QAbstractSocket::*wait)(int))
{
    for (;;) {
        if (deadline.hasExpired() || isAbandoned() || socket.state() != QAbstractSocket::ConnectedState)
            return false;
        // A step that runs out returns false, and the loop checks again before the next one.
        if ((socket.*wait)(stepMs(deadline)))
            return true;
    }
}

int MondrelWaits::stepMs(const QDeadlineTimer& deadline)
{
    return static_cast<int>(qBound<qint64>(0, deadline.remainingTime(), PollMs));
}
