/*
 * A timed wait that spins a local event loop, and a setter for the global pool's thread expiry.
 */
#include "waitmsec.h"

#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

void waitMsec(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
    timer.stop();
}

void setThreadPoolExpiry(int ms)
{
    QThreadPool::globalInstance()->setExpiryTimeout(ms);
}
