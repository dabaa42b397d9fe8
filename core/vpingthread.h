#ifndef VPINGTHREAD_H
#define VPINGTHREAD_H

#include "interruptiblerest.h"

#include <QMutex>
#include <QSharedPointer>
#include <QThread>

#include <atomic>
#include <functional>

class TcpConnection;

// While the user is logged in, pings the main server every 90 seconds: an
// answered ping re-sends the user's status, a failed one reports the
// connection lost so that the hub reconnects. Between checks the thread
// sleeps until the next is due; the go-ahead or a stop wakes it. A missing or closed main
// connection is skipped; the hub learns of that from the connection itself.
//
// Life cycle per login: start(), 30 ms later enableChecking(); at log-out
// stopChecking(), then quit().
class VPingThread : public QThread
{
    Q_OBJECT

public:
    // The current main connection (a copy taken under its owner's lock) and
    // the account's status, given by whoever starts the thread (the hub
    // gives its own). Until then there is nothing to ping.
    typedef std::function<QSharedPointer<TcpConnection>()> ConnectionSource;
    typedef std::function<int()> StatusSource;

    explicit VPingThread(QObject* parent = nullptr);
    // Stops the loop and waits for the thread.
    ~VPingThread() override;

    void setSources(ConnectionSource connection, StatusSource status);

    // Clears a stop left from the last session before the thread starts;
    // neither run() nor enableChecking() clears it, so a stop that comes
    // before the loop has begun is kept and ends the loop at once.
    void start(Priority priority = InheritPriority);
    void enableChecking();
    void stopChecking();

signals:
    void signalStartChecking();
    void signalStopChecking();
    void signalMainConnectionLost();

public slots:
    void slotStartChecking();
    // Returns once the loop has ended (at once when called on the loop's thread).
    void slotStopChecking();

protected:
    void run() override;

private:
    void check();
    QSharedPointer<TcpConnection> connection();

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_enabled{false};
    InterruptibleRest m_rest;

    QMutex m_sourceMutex;
    ConnectionSource m_connection;
    StatusSource m_status;
};

#endif
