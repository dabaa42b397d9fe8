#include "vpingthread.h"

#include "deliverytimings.h"
#include "tcpconnection.h"
#include "vservercommands.h"
#include "waitmsec.h"

#include <QDeadlineTimer>

#include <QElapsedTimer>
#include <QMutexLocker>

VPingThread::VPingThread(QObject* parent)
    : QThread(parent)
{
}

VPingThread::~VPingThread()
{
    m_enabled = false;
    m_stop = true;
    m_rest.wake();
    wait();
}

void VPingThread::setSources(ConnectionSource connection, StatusSource status)
{
    QMutexLocker locker(&m_sourceMutex);
    m_connection = std::move(connection);
    m_status = std::move(status);
}

void VPingThread::start(Priority priority)
{
    if (isRunning())
        return;
    m_stop = false;
    QThread::start(priority);
}

void VPingThread::enableChecking()
{
    // The stop flag is left alone: clearing it here could cancel a stop that
    // came first.
    m_enabled = true;
    m_rest.wake();
}

void VPingThread::stopChecking()
{
    slotStopChecking();
}

void VPingThread::run()
{
    slotStartChecking();
}

QSharedPointer<TcpConnection> VPingThread::connection()
{
    ConnectionSource source;
    {
        QMutexLocker locker(&m_sourceMutex);
        source = m_connection;
    }
    return source ? source() : QSharedPointer<TcpConnection>();
}

void VPingThread::slotStartChecking()
{
    m_running = true;
    QElapsedTimer timer;
    timer.start();
    while (!m_stop) {
        const DeliveryTimings timings = DeliveryTimings::get();
        if (m_enabled && timer.elapsed() > timings.pingInterval) {
            check();
            timer.restart();
        }
        if (m_stop)
            break;
        if (m_enabled) {
            const QDeadlineTimer due(timings.pingInterval - timer.elapsed() + 1);
            m_rest.rest(due, [this] { return m_stop.load(); });
        } else {
            m_rest.rest(QDeadlineTimer(QDeadlineTimer::Forever), [this] { return m_stop || m_enabled; });
        }
    }
    m_running = false;
}

void VPingThread::check()
{
    // A copy: the GUI thread may replace or drop the hub's link meanwhile,
    // and this one must stay valid until the requests return.
    const QSharedPointer<TcpConnection> link = connection();
    if (!link || !link->isConnected())
        return;
    if (VServerCommands::Ping(link)) {
        StatusSource status;
        {
            QMutexLocker locker(&m_sourceMutex);
            status = m_status;
        }
        VServerCommands::UpdateUserStatus(status ? status() : 1, link);
        return;
    }
    // A ping that failed because log-out closed the link, or because the
    // hub has already replaced it, is no loss to report.
    if (m_stop || connection() != link)
        return;
    emit signalMainConnectionLost();
}

void VPingThread::slotStopChecking()
{
    m_enabled = false;
    m_stop = true;
    m_rest.wake();
    if (QThread::currentThread() == this)
        return;
    const int poll = DeliveryTimings::get().stopPoll;
    while (m_running || isRunning())
        waitMsec(poll);
}
