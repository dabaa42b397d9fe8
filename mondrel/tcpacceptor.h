#ifndef TCPACCEPTOR_H
#define TCPACCEPTOR_H

#include "mondrel_global.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

class TcpConnection;
class TcpAcceptorCore;

// Listens on one address and port and turns every accepted socket into a
// TcpConnection, in the order accepting links need: keys set on its socket,
// then the handler (which connects its slots and keeps the pointer), then
// the heart-beat, then reading. The handler runs on the io thread; a link
// it does not keep is closed. The link is made on the io thread, which runs
// no Qt event loop: move it to a thread of yours (in the handler) before
// relying on deleteLater() or on queued calls into it. May be destroyed on
// any thread; after close() returns the handler is not called again.
class MONDREL_EXPORT TcpAcceptor : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const QSharedPointer<TcpConnection>&)>;

    TcpAcceptor(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent = nullptr);
    ~TcpAcceptor() override;

    // The keys with which accepted links answer key checks (for links accepted from now on).
    void setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem);
    void setHandler(Handler handler);
    // How many accepted links that have not proved who they are (see
    // TcpConnection::setPeerVerified) may stay open, per address and in all;
    // past either, the oldest of them is closed.
    void setUnverifiedCaps(int perAddress, int total);

    // Port 0 takes a free port; see serverPort(). Once per acceptor.
    bool listen(const QString& address, quint16 port);
    bool isListening() const;
    QString serverAddress() const;
    quint16 serverPort() const;
    // Stops accepting; links already accepted stay up.
    void close();

private:
    std::shared_ptr<TcpAcceptorCore> m_core;
};

#endif
