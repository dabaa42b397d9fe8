/*
 * Accepts TCP connections and hands each one to a handler, with its keys set and its heart-beat
 * and reading started. TcpAcceptor is a thin front that configures a shared TcpAcceptorCore.
 * listen() sets up the socket on the caller's thread, then posts acceptNext() to the strand. Each
 * completed accept queues the next one before the new link is keyed, handed over, started and
 * admitted to the unverified-link caps. Every async job holds a shared_ptr to the core, so the
 * core outlives the front object until those jobs finish. Once closed, the acceptor never listens
 * again.
 */
#include "tcpacceptor.h"

#include "mtcpsocket.h"
#include "tcpconnection.h"
#include "unverifiedlinks.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QRecursiveMutex>

#include <atomic>

namespace asio = boost::asio;
using boost::asio::ip::tcp;

namespace {

// After a failed accept (out of descriptors, say) wait a little before the next.
constexpr int AcceptRetryMs = 100;
// Links that have not logged in or signed a challenge yet, per address and in all.
constexpr int UnverifiedPerAddress = 64;
constexpr int UnverifiedTotal = 256;

} // namespace

// The io side; pending accepts hold it, so the acceptor object may go first.
class TcpAcceptorCore : public std::enable_shared_from_this<TcpAcceptorCore>
{
public:
    TcpAcceptorCore(asio::io_context& io, const asio::io_context::strand& strand)
        : m_io(io)
        , m_strand(strand)
        , m_acceptor(io)
        , m_retry(io)
        , m_unverified(UnverifiedPerAddress, UnverifiedTotal)
    {
    }

    asio::io_context& m_io;
    asio::io_context::strand m_strand;
    tcp::acceptor m_acceptor;
    asio::steady_timer m_retry;
    UnverifiedLinks m_unverified;

    // Held while the handler runs, so close() can promise it is not called again.
    QRecursiveMutex m_handlerLock;
    // m_handlerLock is recursive, so the handler may call setHandler() or close() from inside
    // itself on the same thread without deadlocking.
    TcpAcceptor::Handler m_handler;

    QMutex m_keysLock;
    QByteArray m_privateKey;
    QByteArray m_publicKey;

    std::atomic<bool> m_listening{false};
    std::atomic<bool> m_closed{false};
    QString m_address;
    std::atomic<quint16> m_port{0};

    void acceptNext()
    {
        if (m_closed.load())
            return;
        // Made on the io thread; the handler moves it wherever it likes.
        QSharedPointer<TcpConnection> link(new TcpConnection(m_io, m_strand));
        auto self = shared_from_this();
        m_acceptor.async_accept(link->getSocket()->socket(),
                                asio::bind_executor(m_strand, [self, link](const boost::system::error_code& ec) {
                                    self->onAccepted(ec, link);
                                }));
    }

    void onAccepted(const boost::system::error_code& ec, const QSharedPointer<TcpConnection>& link)
    {
        // Aborted accepts come from stop() closing the acceptor, and they end the accept loop
        // without a log line.
        if (m_closed.load() || ec == asio::error::operation_aborted)
            return;
        if (ec) {
            qDebug() << "TcpAcceptor: accept on" << m_address << m_port.load() << "failed:" << QString::fromStdString(ec.message());
            auto self = shared_from_this();
            // An error such as running out of descriptors would repeat at once. Waiting 100 ms
            // spaces out the attempts, and stop() cancelling the timer gives the wait an error, so
            // no new accept follows.
            m_retry.expires_after(std::chrono::milliseconds(AcceptRetryMs));
            m_retry.async_wait(asio::bind_executor(m_strand, [self](const boost::system::error_code& ec) {
                if (!ec)
                    self->acceptNext();
            }));
            return;
        }
        // The next accept is queued before this link is handled, so one stays pending while the
        // handler runs.
        acceptNext();
        {
            // The keys are copied under their lock because setKeys() may run on another thread at
            // the same moment.
            QMutexLocker locker(&m_keysLock);
            link->getSocket()->setKeys(m_privateKey, m_publicKey);
        }
        {
            QMutexLocker locker(&m_handlerLock);
            // This is checked under the same lock that stop() takes, so once close() has cleared
            // the handler, no further link reaches it and such a link is never started.
            if (!m_handler || m_closed.load())
                return;
            m_handler(link);
        }
        // Started only after the handler has connected its slots, so no record or heart-beat event
        // fires before anyone is listening.
        link->startHeartBeatAsync();
        link->getSocket()->startRead();
        // Admitted last, once reading has begun. Past either cap, the oldest unverified link is
        // closed.
        m_unverified.admit(link);
    }

    void stop()
    {
        // m_closed is set before the handler is cleared, so an accept that completes in between
        // sees it under the lock.
        m_closed = true;
        {
            QMutexLocker locker(&m_handlerLock);
            m_handler = TcpAcceptor::Handler();
        }
        auto self = shared_from_this();
        // The acceptor and the timer are closed on the strand, where their pending operations run.
        // Their handlers then receive operation_aborted.
        asio::post(m_strand, [self] {
            boost::system::error_code ignored;
            self->m_retry.cancel(ignored);
            self->m_acceptor.close(ignored);
        });
    }
};

TcpAcceptor::TcpAcceptor(asio::io_context& io, asio::io_context::strand& strand, QObject* parent)
    : QObject(parent)
    , m_core(std::make_shared<TcpAcceptorCore>(io, strand))
{
}

TcpAcceptor::~TcpAcceptor()
{
    close();
}

void TcpAcceptor::setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem)
{
    QMutexLocker locker(&m_core->m_keysLock);
    m_core->m_privateKey = privateKeyPem;
    m_core->m_publicKey = publicKeyPem;
}

void TcpAcceptor::setUnverifiedCaps(int perAddress, int total)
{
    m_core->m_unverified.setCaps(perAddress, total);
}

void TcpAcceptor::setHandler(Handler handler)
{
    QMutexLocker locker(&m_core->m_handlerLock);
    m_core->m_handler = std::move(handler);
}

bool TcpAcceptor::listen(const QString& address, quint16 port)
{
    if (m_core->m_listening.load() || m_core->m_closed.load()) {
        qDebug() << "TcpAcceptor: listens once only";
        return false;
    }
    boost::system::error_code ec;
    const auto ip = asio::ip::make_address(address.toStdString(), ec);
    if (ec) {
        qDebug() << "TcpAcceptor: not an address:" << address;
        return false;
    }
    // Nothing runs on the acceptor yet, so it is set up here on the caller's thread.
    tcp::acceptor& acceptor = m_core->m_acceptor;
    const tcp::endpoint endpoint(ip, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        qDebug() << "TcpAcceptor: cannot listen on" << address << port << ":" << QString::fromStdString(ec.message());
        boost::system::error_code ignored;
        acceptor.close(ignored);
        return false;
    }
    m_core->m_address = address;
    // Read back from the socket, so that with port 0 serverPort() reports the port the system
    // chose.
    m_core->m_port = acceptor.local_endpoint(ec).port();
    m_core->m_listening = true;
    auto core = m_core;
    asio::post(m_core->m_strand, [core] { core->acceptNext(); });
    return true;
}

bool TcpAcceptor::isListening() const
{
    return m_core->m_listening.load() && !m_core->m_closed.load();
}

QString TcpAcceptor::serverAddress() const
{
    return m_core->m_listening.load() ? m_core->m_address : QString();
}

quint16 TcpAcceptor::serverPort() const
{
    return m_core->m_port.load();
}

void TcpAcceptor::close()
{
    if (!m_core->m_closed.load())
        m_core->stop();
}
