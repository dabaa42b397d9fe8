/*
 * Listens for incoming peer TCP links on the logged-in account's port. All acceptor and timer work
 * happens on the strand; start and stop reach it through runOnStrand, which waits up to ten
 * seconds. Each accept fills a pending VTcpConnection, hands it to the connections pool, re-arms
 * at once and registers the link with the unauthenticated limiter. A generation number makes
 * completions from an earlier listen session harmless, and the shared Guard lets queued handlers
 * find out, under its mutex, whether the server still exists.
 */
#include "vtcpserver.h"

#include "connectionsthread.h"
#include "mtcpsocket.h"
#include "ombrixaccount.h"
#include "ownthreaddeleter.h"
#include "peertimeouts.h"
#include "vcommonoperations.h"
#include "vtcpconnection.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

#include <QDebug>
#include <QMutexLocker>

#include <chrono>
#include <future>

namespace asio = boost::asio;
using boost::asio::ip::tcp;

namespace {

// start() and stop() wait this long for the io thread before giving up.
constexpr int StrandWaitMs = 10000;
// Accepted links whose peer has not authenticated yet, per address and in
// all; a peer authenticates within a round trip or two.
constexpr int UnauthenticatedPerAddress = 16;
// Passed to m_unauthenticated as its per-address and overall limits.
constexpr int UnauthenticatedTotal = 64;

} // namespace

VTcpServer::VTcpServer(asio::io_context& io, asio::io_context::strand& strand, QObject* parent)
    : QObject(parent)
    , m_strand(strand)
    , m_ioService(io)
    , m_acceptor(io)
    , m_retryTimer(io)
    , m_guard(std::make_shared<Guard>())
    , m_unauthenticated(UnauthenticatedPerAddress, UnauthenticatedTotal)
    , m_listenAddress(QStringLiteral("0.0.0.0"))
{
    // Handlers hold the guard by shared pointer and reach the server only through it.
    m_guard->server = this;
}

VTcpServer::~VTcpServer()
{
    stop();
    // Taking the guard mutex waits for any handler running right now; every later handler then
    // finds a null server and does nothing.
    QMutexLocker locker(&m_guard->mutex);
    m_guard->server = nullptr;
}

void VTcpServer::setConnectionsThread(ConnectionsThread* pool)
{
    QMutexLocker locker(&m_configMutex);
    m_pool = pool;
}

void VTcpServer::setListenAddress(const QString& address)
{
    QMutexLocker locker(&m_configMutex);
    m_listenAddress = address;
}

bool VTcpServer::runOnStrand(const std::function<bool()>& job)
{
    // On the strand already, the job runs directly; posting it and waiting would block the strand
    // on its own queue.
    if (m_strand.running_in_this_thread())
        return job();
    // The promise is shared so the posted job can still set it after a timeout has dropped the
    // future.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    std::shared_ptr<Guard> guard = m_guard;
    asio::post(m_strand, [guard, job, done] {
        QMutexLocker locker(&guard->mutex);
        // Once the server has gone, the job is skipped and false is the answer.
        done->set_value(guard->server ? job() : false);
    });
    // After a timeout the caller gets false, although the job may still run later on the strand.
    if (result.wait_for(std::chrono::milliseconds(StrandWaitMs)) != std::future_status::ready) {
        qWarning() << "VTcpServer: the io thread did not answer";
        return false;
    }
    return result.get();
}

bool VTcpServer::start()
{
    return runOnStrand([this] { return startOnStrand(); });
}

void VTcpServer::stop()
{
    // With the io context stopped, a posted job would never run and the wait would always time
    // out.
    if (m_ioService.stopped()) {
        // Nothing runs on the strand any more, so it is done here.
        stopOnStrand();
        return;
    }
    runOnStrand([this] {
        stopOnStrand();
        return true;
    });
}

bool VTcpServer::startOnStrand()
{
    // A second start while listening succeeds without touching the acceptor.
    if (m_listening.load())
        return true;
    ConnectionsThread* pool = nullptr;
    QString address;
    {
        QMutexLocker locker(&m_configMutex);
        pool = m_pool;
        address = m_listenAddress;
    }
    const QSharedPointer<OmbrixAccount> account = pool ? pool->context()->account() : QSharedPointer<OmbrixAccount>();
    if (!account || account->getUserName().isEmpty()) {
        qDebug() << "VTcpServer: nobody is logged in, not listening";
        return false;
    }
    const int port = VCommonOperations::listenerPort(account);

    boost::system::error_code ec;
    tcp::endpoint endpoint;
    const asio::ip::address ip = asio::ip::make_address(address.toStdString(), ec);
    if (!ec) {
        endpoint = tcp::endpoint(ip, static_cast<unsigned short>(port));
    } else {
        tcp::resolver resolver(m_ioService);
        const tcp::resolver::results_type results
            = resolver.resolve(address.toStdString(), std::to_string(port), ec);
        // An empty resolution counts as host_not_found so the shared error path reports it.
        if (!ec && results.empty())
            ec = asio::error::host_not_found;
        if (!ec)
            endpoint = results.begin()->endpoint();
    }
    if (!ec)
        m_acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        qWarning().noquote() << QStringLiteral("VTcpServer: cannot listen on %1:%2: %3")
                                    .arg(address)
                                    .arg(port)
                                    .arg(QString::fromStdString(ec.message()));
        boost::system::error_code ignored;
        // The acceptor is closed on any failure so the next start can open it afresh.
        m_acceptor.close(ignored);
        return false;
    }
    // A new generation for this listen session; completions carrying an older number are ignored.
    ++m_generation;
    m_failedAccepts = 0;
    m_port = static_cast<quint16>(port);
    m_listening = true;
    qDebug().noquote() << QStringLiteral("VTcpServer: listening on %1:%2").arg(address).arg(port);
    armAccept();
    return true;
}

void VTcpServer::stopOnStrand()
{
    // Completions still on their way belong to an older generation and are ignored.
    ++m_generation;
    m_listening = false;
    m_port = 0;
    boost::system::error_code ignored;
    m_retryTimer.cancel(ignored);
    m_acceptor.close(ignored);
    m_pendingConnection.reset();
}

void VTcpServer::armAccept()
{
    ConnectionsThread* pool = nullptr;
    {
        QMutexLocker locker(&m_configMutex);
        pool = m_pool;
    }
    // The link is destroyed through deleteOnOwnThread rather than a plain delete.
    m_pendingConnection = QSharedPointer<VTcpConnection>(new VTcpConnection(m_ioService, m_strand), &deleteOnOwnThread);
    // Link and socket live on the pool's thread when there is a pool; otherwise they stay on the
    // current thread.
    if (QThread* home = pool ? pool->thread() : nullptr) {
        m_pendingConnection->moveToThread(home);
        m_pendingConnection->getSocket()->moveToThread(home);
    }
    std::shared_ptr<Guard> guard = m_guard;
    const quint64 generation = m_generation;
    // The handler holds the pending link, so its socket outlives the accept.
    const QSharedPointer<VTcpConnection> pending = m_pendingConnection;
    m_acceptor.async_accept(pending->getSocket()->socket(),
                            asio::bind_executor(m_strand, [guard, pending, generation](const boost::system::error_code& ec) {
                                QMutexLocker locker(&guard->mutex);
                                if (guard->server)
                                    guard->server->handleAccept(ec, generation);
                            }));
}

void VTcpServer::handleAccept(const boost::system::error_code& error, quint64 generation)
{
    // A cancelled accept, one from an earlier session, or one arriving after stop ends here
    // without re-arming.
    if (generation != m_generation || !m_listening.load() || error == asio::error::operation_aborted)
        return;
    if (error) {
        // Out of descriptors, a connection reset before it was taken, ...:
        // this accept is lost, the listener is not. Reported once per streak.
        if (m_failedAccepts++ == 0)
            qWarning().noquote() << "VTcpServer: accept failed, retrying:" << QString::fromStdString(error.message());
        // The next accept waits acceptRetryMs, so a persistent error such as running out of
        // descriptors does not spin the strand.
        m_retryTimer.expires_after(std::chrono::milliseconds(PeerTimeouts::get().acceptRetryMs));
        std::shared_ptr<Guard> guard = m_guard;
        m_retryTimer.async_wait(asio::bind_executor(m_strand, [guard, generation](const boost::system::error_code& ec) {
            // A cancelled timer, as stop causes, does not retry.
            if (ec)
                return;
            QMutexLocker locker(&guard->mutex);
            if (guard->server)
                guard->server->retryAccept(generation);
        }));
        return;
    }
    m_failedAccepts = 0;
    const QSharedPointer<VTcpConnection> accepted = m_pendingConnection;
    m_pendingConnection.reset();
    accepted->markAccepted();
    // Re-armed before the hand-off, so the listener keeps accepting whatever happens to this link.
    armAccept();
    ConnectionsThread* pool = nullptr;
    {
        QMutexLocker locker(&m_configMutex);
        pool = m_pool;
    }
    if (!pool) {
        // With no pool to take it, the accepted link is closed.
        accepted->closeConnection();
        return;
    }
    pool->acceptTcpConnection(accepted);
    // Admitted after the pool has it, to count against the per-address and overall limits of links
    // not yet authenticated.
    m_unauthenticated.admit(accepted);
}

void VTcpServer::retryAccept(quint64 generation)
{
    // A retry left over from an earlier session or arriving after stop is dropped.
    if (generation != m_generation || !m_listening.load())
        return;
    armAccept();
}
