#ifndef MTCPSOCKET_H
#define MTCPSOCKET_H

#include "mondrel_global.h"

#include <boost/asio/ip/tcp.hpp>

#include <QByteArray>
#include <QObject>

#include <memory>

class TcpLink;

// The socket side of a TcpConnection, exposed for accepting links.
class MONDREL_EXPORT MTcpSocket : public QObject
{
    Q_OBJECT

public:
    explicit MTcpSocket(std::shared_ptr<TcpLink> link, QObject* parent = nullptr);
    ~MTcpSocket() override;

    boost::asio::ip::tcp::socket& socket();
    // The keys with which an accepted link answers the opener's key check.
    void setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem);
    // Starts reading an accepted socket: key checks are answered and records delivered.
    void startRead();

private:
    std::shared_ptr<TcpLink> m_link;
};

#endif
