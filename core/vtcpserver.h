#ifndef VTCPSERVER_H
#define VTCPSERVER_H

#include "unverifiedlinks.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class ConnectionsThread;
class VTcpConnection;

// The listener through which peers reach this client directly, on the port
// of the account setting "servers/tcpport". Every accepted link goes to the
// connection pool; a link that fails or sends garbage ends alone, links whose
// peer has not authenticated are capped (the oldest closed), and a failed
// accept is retried, so the listener keeps listening from start() to
// stop(). All acceptor work runs on the strand; start() and stop() wait
// for it and may be called from any thread but the io thread.
class VTcpServer : public QObject
{
    Q_OBJECT

public:
    VTcpServer(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent = nullptr);
    ~VTcpServer() override;

    // Where accepted links go; its account answers the peers' key checks and
    // its thread owns the accepted link objects.
    void setConnectionsThread(ConnectionsThread* pool);
    // "0.0.0.0" unless changed (tests bind their own loopback address).
    void setListenAddress(const QString& address);

    // Listens while an account is logged in. False, with a warning that says
    // why, when there is none or the port cannot be had; nothing else stops.
    bool start();
    void stop();
    bool isListening() const { return m_listening.load(); }
    quint16 listeningPort() const { return m_port.load(); }

private:
    // Completion handlers reach the server only through this, so one that
    // comes late finds it gone rather than destroyed.
    struct Guard
    {
        QMutex mutex;
        VTcpServer* server = nullptr;
    };

    bool startOnStrand();
    void stopOnStrand();
    void armAccept();
    void handleAccept(const boost::system::error_code& error, quint64 generation);
    void retryAccept(quint64 generation);
    bool runOnStrand(const std::function<bool()>& job);

    boost::asio::io_context::strand m_strand;
    boost::asio::io_context& m_ioService;
    boost::asio::ip::tcp::acceptor m_acceptor;
    QSharedPointer<VTcpConnection> m_pendingConnection;

    boost::asio::steady_timer m_retryTimer;
    std::shared_ptr<Guard> m_guard;
    UnverifiedLinks m_unauthenticated;
    QMutex m_configMutex;
    ConnectionsThread* m_pool = nullptr;
    QString m_listenAddress;
    int m_failedAccepts = 0;
    quint64 m_generation = 0;
    std::atomic<bool> m_listening{false};
    std::atomic<quint16> m_port{0};
};

#endif
