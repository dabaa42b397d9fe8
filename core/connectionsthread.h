#ifndef CONNECTIONSTHREAD_H
#define CONNECTIONSTHREAD_H

#include "connectionpool.h"
#include "idlelinkcleaner.h"
#include "linkcreations.h"
#include "mtkconfig.h"
#include "peercontext.h"
#include "pendingsends.h"

#include <boost/asio/io_context.hpp>

#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>

class IOCommandsTower;
class IVConnection;
class UdpTower;
class UserConnection;
class VTcpConnection;
class VTcpServer;

// The pool of links to other users. It sends queued peer commands over a
// usable link or has one made, accepts the links peers open (through the
// server, over UDP, or to the listener), answers the host interface's
// questions about links, and closes links that stay unused.
//
// Threads: the object lives on working thread A, where its slots run and
// never block; run() (its own thread) owns the UDP tower, the listener and
// the entries of links accepted by the listener. Routines that make or join
// a link block for seconds, so they run on a bounded pool of routine
// threads, never on A: sends without a link wait there, one job per
// receiver, however many records are queued for it. The entries, the
// queues of sends waiting for a link, the per-user creation locks and the
// idle clean-up are parts of their own, each safe on any thread.
class ConnectionsThread : public QThread
{
    Q_OBJECT

public:
    explicit ConnectionsThread(boost::asio::io_context& io, QObject* parent = nullptr);
    // Stops the thread and waits for it and for the routines still running.
    ~ConnectionsThread() override;

    // The mailboxes: outgoing records are taken from it, received ones put into it.
    void setCommandsTower(IOCommandsTower* tower);
    IOCommandsTower* commandsTower() const;
    // Whose account signs and answers here; unset, nobody's, and no link is made or accepted.
    void setAccountSource(PeerContext::AccountSource source);
    // The receiver of "User::bufferedCommand" records from authenticated
    // peers; until one is set they are dropped with a debug message.
    void setBufferedCommandHandler(PeerContext::BufferedCommandHandler handler);
    QSharedPointer<PeerContext> context() const { return m_context; }

    // Until run() has made the UDP tower and the listener; false after ms.
    bool waitForReady(int ms);
    // Its strand is the strand of every connection object; null before run() and after.
    QSharedPointer<UdpTower> getUdpTower() const;
    // The listener, valid while run() runs; its start and stop through the pool.
    VTcpServer* getTcpServer() const;
    bool startTcpServer();
    void stopTcpServer();

    // Set at log-out, cleared at log-in: no new links while set.
    void setLoggedOut(bool loggedOut);
    bool isLoggedOut() const { return m_stopped.load(); }

    // kind true: a link made for the server side (type 0); false: a link to the user (type 1).
    bool hasActiveConnection(QString user, bool kind);
    // The connection id of a usable link, made if need be; "" when none could be had.
    QString getOrCreateConnection(QString user, bool kind, bool forceNew);
    // Answered by signalConnectionRoutineEndedAsync: at once when a usable
    // link is there, else from the routine's thread (not for an empty placeholder).
    void createConnectionAsync(QString placeholder, QString user, bool kind, bool forceNew);
    void closeConnection(QString connectionId);
    bool isConnectionActive(QString connectionId);
    // Seconds since the link's socket last carried a record; 1000000 for no usable link.
    int getConnectionIdleTime(QString connectionId);
    bool acceptTunnelConnection(QString tunnelId, QString sender);
    bool acceptUdpConnection(QString sender, QString sessionId);
    // A link a peer opened to the listener; runs on the io thread.
    void acceptTcpConnection(QSharedPointer<VTcpConnection> connection);
    void closeAllConnections();
    void startCleanup();

signals:
    void signalSendCommand(QString id, QString receiver, bool kind, QString connectionId);
    // Callers waiting for a new link look again: a routine ended, or the
    // session ends. Raised from outside as well, at a log-out asked for.
    void signalConnectionRoutineEnded();
    // The answer to createConnectionAsync: the link's id, "" when none could be had.
    void signalConnectionRoutineEndedAsync(QString placeholder, QString user, QString connectionId);
    void signalCreateNewConnection(QString placeholder, QString user, bool kind, bool forceNew);
    void signalacceptTunnelConnection(QString tunnelId, QString sender);
    void signalacceptUdpConnection(QString sender, QString sessionId);

public slots:
    void slotSendCommand(QString id, QString receiver, bool kind, QString connectionId);
    void sendCommandThread(QString id, QString receiver, bool kind, QString connectionId);
    void slotCreateNewConnection(QString placeholder, QString user, bool kind, bool forceNew);
    void slotacceptTunnelConnection(QString tunnelId, QString sender);
    void slotacceptUdpConnection(QString sender, QString sessionId);

protected:
    void run() override;

private:
    QSharedPointer<UserConnection> makeEntry(const QString& mode, const QString& peer, const QString& linkId,
                                             QThread* home);
    void addEntry(const QSharedPointer<UserConnection>& entry);
    bool lockCreation(const QString& user);
    // Runs a "server" or "direct" routine on this thread and files its result.
    QString createConnection(const QString& user, bool kind);
    QString waitForRoutine(const QString& user);
    void runAccept(const QString& mode, const QString& peer, const QString& linkId);
    void queueSend(const QString& id, const QString& receiver, bool kind, const QString& connectionId);
    void sendQueued(const QString& receiver, bool kind);
    // False, leaving the record queued, when no link can take it.
    bool deliver(const QString& id, const QString& receiver, bool kind, const QString& connectionId);
    void startRoutine(std::function<void()> job, QThreadPool* on = nullptr);

    boost::asio::io_context& m_ioService;
    QSharedPointer<PeerContext> m_context;
    std::atomic<bool> m_stopped{false};
    ConnectionPool m_pool;
    IdleLinkCleaner m_cleaner; // walks m_pool, so declared after it
    LinkCreations m_creations;
    PendingSends m_pendingSends;

    mutable QMutex m_stateMutex; // tower, listener, ready
    QSharedPointer<UdpTower> m_udpTower;
    VTcpServer* m_tcpServer = nullptr;
    QWaitCondition m_ready;
    bool m_running = false;
    QMutex m_listenerMutex;      // held while the listener is used from outside
    QThreadPool m_routines;
    // Links asked for by callers who wait for them: apart, so that a send
    // job waiting for such a caller's user lock never holds up its routine.
    QThreadPool m_requestedRoutines;
};

#endif
