/*
 * Coordinates peer links. Slots on working thread A hand sends and accepts to routine threads,
 * which make or accept links through UserConnection entries and file them in the pool, while run()
 * owns the UDP tower and the listener. A send first tries an existing link through deliver. If
 * there is none, the send is queued per receiver and one routine makes a link and drains the
 * queue. A per-user lock lets only one link to a user be made at a time. Shutdown sets the
 * context's shutting-down flag first, then closes and drops the entries.
 */
#include "connectionsthread.h"

#include "iocommandstower.h"
#include "ivconnection.h"
#include "linkkind.h"
#include "ownthreaddeleter.h"
#include "peertimeouts.h"
#include "udptower.h"
#include "userconnection.h"
#include "vtcpconnection.h"
#include "vtcpserver.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QMutexLocker>
#include <QScopedPointer>
#include <QTimer>

namespace {

// Routines block for seconds each; this many run at once, the rest wait their turn.
constexpr int MaxRoutineThreads = 32;
constexpr int UnknownIdleTime = 1000000;
// How often a caller waiting for a user's creation lock looks whether the pool stops.
constexpr int LockSliceMs = 100;

// Marks routine threads, so getOrCreateConnection called from a routine creates the link inline
// instead of starting a second routine and waiting for it.
thread_local bool t_onRoutineThread = false;

} // namespace

ConnectionsThread::ConnectionsThread(boost::asio::io_context& io, QObject* parent)
    : QThread(parent)
    , m_ioService(io)
    , m_context(QSharedPointer<PeerContext>::create())
    , m_cleaner(m_pool)
{
    // Each pool has its own cap, so up to 64 routines can run at once across both.
    m_routines.setMaxThreadCount(MaxRoutineThreads);
    m_requestedRoutines.setMaxThreadCount(MaxRoutineThreads);
}

ConnectionsThread::~ConnectionsThread()
{
    // quit and wait let run() finish its own teardown; the steps repeated here also cover a thread
    // that never ran, where that teardown never happened.
    quit();
    wait();
    m_context->setShuttingDown(true);
    m_cleaner.stop();
    m_routines.waitForDone();
    m_requestedRoutines.waitForDone();
}

void ConnectionsThread::setCommandsTower(IOCommandsTower* tower)
{
    m_context->setCommandsTower(tower);
}

IOCommandsTower* ConnectionsThread::commandsTower() const
{
    return m_context->commandsTower();
}

void ConnectionsThread::setAccountSource(PeerContext::AccountSource source)
{
    m_context->setAccountSource(std::move(source));
}

void ConnectionsThread::setBufferedCommandHandler(PeerContext::BufferedCommandHandler handler)
{
    m_context->setBufferedCommandHandler(std::move(handler));
}

bool ConnectionsThread::waitForReady(int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker locker(&m_stateMutex);
    while (!m_running) {
        if (!m_ready.wait(&m_stateMutex, deadline))
            return m_running;
    }
    return true;
}

QSharedPointer<UdpTower> ConnectionsThread::getUdpTower() const
{
    QMutexLocker locker(&m_stateMutex);
    return m_udpTower;
}

VTcpServer* ConnectionsThread::getTcpServer() const
{
    QMutexLocker locker(&m_stateMutex);
    return m_tcpServer;
}

bool ConnectionsThread::startTcpServer()
{
    QMutexLocker listener(&m_listenerMutex);
    VTcpServer* server = getTcpServer();
    return server && server->start();
}

void ConnectionsThread::stopTcpServer()
{
    QMutexLocker listener(&m_listenerMutex);
    if (VTcpServer* server = getTcpServer())
        server->stop();
}

void ConnectionsThread::setLoggedOut(bool loggedOut)
{
    m_stopped = loggedOut;
    // Callers waiting for a new link look again and give up.
    if (loggedOut)
        emit signalConnectionRoutineEnded();
}

void ConnectionsThread::run()
{
    // The connections are made in run() with UniqueConnection, so a thread started again does not
    // connect the same slot twice.
    connect(this, &ConnectionsThread::signalSendCommand, this, &ConnectionsThread::sendCommandThread,
            Qt::UniqueConnection);
    // Taken on the announcing thread: finding a link and pushing onto it
    // never waits, and a record that needs a link goes to a routine thread
    // anyway, so a hop through working thread A would only add a wake-up.
    if (IOCommandsTower* tower = commandsTower())
        connect(tower, &IOCommandsTower::signalOutputCommandReceived, this, &ConnectionsThread::slotSendCommand,
                Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    connect(this, &ConnectionsThread::signalCreateNewConnection, this, &ConnectionsThread::slotCreateNewConnection,
            Qt::UniqueConnection);
    connect(this, &ConnectionsThread::signalacceptTunnelConnection, this,
            &ConnectionsThread::slotacceptTunnelConnection, Qt::UniqueConnection);
    connect(this, &ConnectionsThread::signalacceptUdpConnection, this, &ConnectionsThread::slotacceptUdpConnection,
            Qt::UniqueConnection);

    // The flag is cleared here, and the cleaner resumed, so the thread can make links again when
    // it is started after a stop.
    m_context->setShuttingDown(false);
    m_cleaner.resume();

    const QSharedPointer<UdpTower> tower(new UdpTower(m_ioService));
    QScopedPointer<VTcpServer> server(new VTcpServer(m_ioService, tower->getStrand()));
    server->setConnectionsThread(this);
    {
        // The tower, the listener and the running flag are published under one lock, so
        // waitForReady callers wake only once all three are in place.
        QMutexLocker locker(&m_stateMutex);
        m_udpTower = tower;
        m_tcpServer = server.data();
        m_running = true;
        m_ready.wakeAll();
    }

    exec();

    // No new links from here on; those there are closed and dropped.
    m_context->setShuttingDown(true);
    {
        // The listener lock is taken first, so startTcpServer and stopTcpServer callers never use
        // the server while it is being stopped and unset.
        QMutexLocker listener(&m_listenerMutex);
        server->stop();
        QMutexLocker locker(&m_stateMutex);
        m_tcpServer = nullptr;
        m_running = false;
    }
    // Links are closed and both routine pools are drained before the entries are dropped, so no
    // routine still works on an entry when the pool lets it go.
    closeAllConnections();
    m_cleaner.stop();
    m_routines.waitForDone();
    m_requestedRoutines.waitForDone();
    m_pool.takeAll().clear();
    {
        QMutexLocker locker(&m_stateMutex);
        m_udpTower.reset();
    }
    // The listener is destroyed before the local tower handle, whose strand it was built on.
    server.reset();
}

bool ConnectionsThread::hasActiveConnection(QString user, bool kind)
{
    return !m_pool.usableLink(user, kind).isNull();
}

bool ConnectionsThread::isConnectionActive(QString connectionId)
{
    return !m_pool.activeLink(connectionId, QString()).isNull();
}

int ConnectionsThread::getConnectionIdleTime(QString connectionId)
{
    const QSharedPointer<IVConnection> link = m_pool.activeLink(connectionId, QString());
    return link ? link->getSocketIdleTime() : UnknownIdleTime;
}

void ConnectionsThread::closeConnection(QString connectionId)
{
    m_pool.close(connectionId);
}

void ConnectionsThread::closeAllConnections()
{
    m_pool.closeAll();
}

QSharedPointer<UserConnection> ConnectionsThread::makeEntry(const QString& mode, const QString& peer,
                                                            const QString& linkId, QThread* home)
{
    // The deleter deleteOnOwnThread and the move to home together govern where the entry is
    // destroyed when its last reference goes.
    QSharedPointer<UserConnection> entry(new UserConnection(m_ioService), &deleteOnOwnThread);
    entry->setContext(m_context);
    entry->setMode(mode);
    entry->setUdpTower(getUdpTower());
    entry->setPeerName(peer);
    entry->setLinkId(linkId);
    entry->moveToThread(home);
    return entry;
}

void ConnectionsThread::addEntry(const QSharedPointer<UserConnection>& entry)
{
    m_pool.add(entry);
    startCleanup();
}

void ConnectionsThread::startRoutine(std::function<void()> job, QThreadPool* on)
{
    (on ? on : &m_routines)->start([job] {
        // Pool threads are reused, so the flag is cleared after the job; otherwise a later,
        // unrelated job on that thread would create links inline.
        t_onRoutineThread = true;
        job();
        t_onRoutineThread = false;
    });
}

bool ConnectionsThread::lockCreation(const QString& user)
{
    // Waits up to creationLockMs in slices of LockSliceMs and gives up early once the context
    // shuts down; a false result means the caller gets no link.
    if (m_creations.lock(user, PeerTimeouts::get().creationLockMs, LockSliceMs,
                         [this] { return m_context->isShuttingDown(); }))
        return true;
    qDebug() << "ConnectionsThread: another link to" << user << "is still being made; giving up";
    return false;
}

QString ConnectionsThread::getOrCreateConnection(QString user, bool kind, bool forceNew)
{
    if (user.isEmpty())
        return QString();
    if (!lockCreation(user))
        return QString();
    QString answer;
    // forceNew skips the lookup, so a new link is made even when a usable one exists.
    const QSharedPointer<IVConnection> existing = forceNew ? QSharedPointer<IVConnection>() : m_pool.usableLink(user, kind);
    if (existing) {
        answer = existing->getConnectionId();
    } else if (!m_stopped.load()) {
        if (t_onRoutineThread) {
            answer = createConnection(user, kind);
        } else {
            // Made on a routine thread while this one waits without blocking its events.
            m_creations.clearResult(user);
            // The old result is cleared before the routine starts, so waitForRoutine returns only
            // this routine's id.
            startRoutine([this, user, kind] { createConnection(user, kind); }, &m_requestedRoutines);
            answer = waitForRoutine(user);
        }
    }
    // The user lock is held for the whole wait, so a second caller for the same user blocks, then
    // finds the new link in the pool instead of making another.
    m_creations.unlock(user);
    return answer;
}

QString ConnectionsThread::createConnection(const QString& user, bool kind)
{
    QString id;
    // Checked again on the routine thread, since a log-out or shutdown may have come while the job
    // waited for a pool thread.
    if (!m_context->isShuttingDown() && !m_stopped.load()) {
        const QSharedPointer<UserConnection> entry
            = makeEntry(linkKindFor(kind) == LinkKind::Server ? QStringLiteral("server") : QStringLiteral("direct"), user,
                        QString(), thread());
        // Blocks for the whole routine; only a link that came up connected is filed, and a failed
        // one is released with its entry.
        entry->connectionRoutine();
        const QSharedPointer<IVConnection> link = entry->getConnection();
        if (link && link->isConnected()) {
            id = link->getConnectionId();
            addEntry(entry);
        }
    }
    // The result, empty on failure, is filed before the signal, so a waiter woken by it finds the
    // id; every creation, failed or not, wakes all waiters.
    m_creations.setResult(user, id);
    emit signalConnectionRoutineEnded();
    return id;
}

QString ConnectionsThread::waitForRoutine(const QString& user)
{
    for (;;) {
        // A new loop and timer each round. The loop ends on any routine-end signal, for any user,
        // or after creationRoundMs, and the result is then looked up again, so a wake meant for
        // another user only costs one more round.
        QEventLoop loop;
        QTimer round;
        round.setSingleShot(true);
        // Connected before looking, so an end that comes in between is not missed.
        connect(this, &ConnectionsThread::signalConnectionRoutineEnded, &loop, &QEventLoop::quit);
        connect(&round, &QTimer::timeout, &loop, &QEventLoop::quit);
        QString id;
        if (m_creations.result(user, &id))
            return id;
        // A log-out ends the wait with no id even if the routine finishes later; its result is
        // then filed with no one waiting.
        if (m_stopped.load())
            return QString();
        round.start(PeerTimeouts::get().creationRoundMs);
        loop.exec();
    }
}

void ConnectionsThread::createConnectionAsync(QString placeholder, QString user, bool kind, bool forceNew)
{
    if (!forceNew) {
        if (const QSharedPointer<IVConnection> link = m_pool.usableLink(user, kind)) {
            emit signalConnectionRoutineEndedAsync(placeholder, user, link->getConnectionId());
            return;
        }
    }
    // No usable link: the request goes to thread A's slot, which starts a routine, so this call
    // never blocks.
    emit signalCreateNewConnection(placeholder, user, kind, forceNew);
}

void ConnectionsThread::slotCreateNewConnection(QString placeholder, QString user, bool kind, bool forceNew)
{
    startRoutine([this, placeholder, user, kind, forceNew] {
        const QString id = getOrCreateConnection(user, kind, forceNew);
        if (!placeholder.isEmpty())
            emit signalConnectionRoutineEndedAsync(placeholder, user, id);
    });
}

bool ConnectionsThread::acceptTunnelConnection(QString tunnelId, QString sender)
{
    // Always true: the accept is only queued here, and runAccept logs its outcome.
    emit signalacceptTunnelConnection(tunnelId, sender);
    return true;
}

bool ConnectionsThread::acceptUdpConnection(QString sender, QString sessionId)
{
    emit signalacceptUdpConnection(sender, sessionId);
    return true;
}

void ConnectionsThread::slotacceptTunnelConnection(QString tunnelId, QString sender)
{
    startRoutine([this, tunnelId, sender] { runAccept(QStringLiteral("accepttunnel"), sender, tunnelId); });
}

void ConnectionsThread::slotacceptUdpConnection(QString sender, QString sessionId)
{
    startRoutine([this, sender, sessionId] { runAccept(QStringLiteral("acceptudp"), sender, sessionId); });
}

void ConnectionsThread::runAccept(const QString& mode, const QString& peer, const QString& linkId)
{
    if (m_context->isShuttingDown())
        return;
    const QSharedPointer<UserConnection> entry = makeEntry(mode, peer, linkId, thread());
    entry->connectionRoutine();
    const QSharedPointer<IVConnection> link = entry->getConnection();
    // Only a link that came up is kept; a failed accept leaves nothing behind.
    if (link && link->isConnected())
        addEntry(entry);
    else
        qDebug().noquote() << "ConnectionsThread:" << mode << "from" << peer << "failed";
}

void ConnectionsThread::acceptTcpConnection(QSharedPointer<VTcpConnection> connection)
{
    if (!connection)
        return;
    // During shutdown a peer's TCP link is closed at once, since no entry will own it.
    if (m_context->isShuttingDown()) {
        connection->closeConnection();
        return;
    }
    // Homed on this QThread, which run() drives, unlike routine-made entries, which are homed on
    // the object's thread A.
    const QSharedPointer<UserConnection> entry = makeEntry(QStringLiteral("accepttcp"), QString(), QString(), this);
    entry->acceptTcp(connection);
    // Unlike the routines, no isConnected check is made: any link object kept counts, and without
    // one the socket is closed here.
    if (entry->getConnection())
        addEntry(entry);
    else
        connection->closeConnection();
}

void ConnectionsThread::slotSendCommand(QString id, QString receiver, bool kind, QString connectionId)
{
    // Behind records already waiting for a link to the receiver, so none overtakes another.
    if (!m_pendingSends.isWaiting(receiver, kind) && deliver(id, receiver, kind, connectionId))
        return;
    // Also reached when deliver finds no link, so the record waits for a routine to make one.
    queueSend(id, receiver, kind, connectionId);
}

void ConnectionsThread::sendCommandThread(QString id, QString receiver, bool kind, QString connectionId)
{
    if (deliver(id, receiver, kind, connectionId))
        return;
    if (QThread::currentThread() == thread()) {
        // Making a link takes seconds: never here.
        queueSend(id, receiver, kind, connectionId);
        return;
    }
    // Off thread A the link is made inline, blocking; if delivery still fails, the record is taken
    // out of the tower so it does not linger there.
    getOrCreateConnection(receiver, kind, false);
    if (!deliver(id, receiver, kind, connectionId)) {
        if (IOCommandsTower* tower = commandsTower())
            tower->takeOutputCommand(id);
        qDebug() << "ConnectionsThread: no link to" << receiver << "- record dropped";
    }
}

bool ConnectionsThread::deliver(const QString& id, const QString& receiver, bool kind, const QString& connectionId)
{
    // The link named by connectionId comes first, and any usable link to the receiver of that kind
    // is the fallback; a record whose named link closed still goes over another authenticated link
    // to the same user.
    QSharedPointer<IVConnection> link = m_pool.activeLink(connectionId, receiver);
    if (!link)
        link = m_pool.usableLink(receiver, kind);
    if (!link)
        return false;
    IOCommandsTower* tower = commandsTower();
    const MtkConfig record = tower ? tower->takeOutputCommand(id) : MtkConfig();
    // Empty: someone else took it already.
    if (record.size() > 0)
        link->pushCommand(record);
    // True once a link is found, even if the record was already gone, so the caller neither queues
    // nor drops it again.
    return true;
}

void ConnectionsThread::queueSend(const QString& id, const QString& receiver, bool kind, const QString& connectionId)
{
    // A routine starts only when enqueue returns true; otherwise the record stays queued for
    // takeBatch.
    if (m_pendingSends.enqueue(receiver, kind, PendingSends::Send{id, connectionId}))
        startRoutine([this, receiver, kind] { sendQueued(receiver, kind); });
}

void ConnectionsThread::sendQueued(const QString& receiver, bool kind)
{
    for (;;) {
        // Repeats until takeBatch comes back empty, so records queued while a batch was being
        // delivered are picked up.
        const QList<PendingSends::Send> batch = m_pendingSends.takeBatch(receiver, kind);
        if (batch.isEmpty())
            return;
        bool needLink = false;
        // needLink turns true if any record has neither its named link nor a usable one, so at
        // most one creation is tried per batch.
        for (const PendingSends::Send& send : batch)
            needLink = needLink
                || (!m_pool.activeLink(send.connectionId, receiver) && !m_pool.usableLink(receiver, kind));
        // One routine for everything queued for the receiver.
        if (needLink && !m_context->isShuttingDown())
            getOrCreateConnection(receiver, kind, false);
        IOCommandsTower* tower = commandsTower();
        for (const PendingSends::Send& send : batch) {
            // Records go out in queue order; one that still finds no link is removed from the
            // tower and dropped, not queued again.
            if (deliver(send.id, receiver, kind, send.connectionId))
                continue;
            if (tower)
                tower->takeOutputCommand(send.id);
            qDebug() << "ConnectionsThread: no link to" << receiver << "- record dropped";
        }
    }
}

void ConnectionsThread::startCleanup()
{
    m_cleaner.start();
}
