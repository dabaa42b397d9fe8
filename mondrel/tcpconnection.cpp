#include "tcpconnection.h"

#include "mondreltimeouts.h"
#include "mtcpsocket.h"
#include "tcplink.h"

#include <QDebug>

TcpConnection::TcpConnection(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent)
    : MondrelConnection(parent)
    , m_link(std::make_shared<TcpLink>(io, strand, anchor()))
    , m_socket(new MTcpSocket(m_link))
{
}

TcpConnection::~TcpConnection()
{
    // No io callback may reach this object from here on; the link itself
    // lives on in its pending handlers until it has closed.
    detachAnchor();
    m_link->close(QString(), true);
    delete m_socket;
}

bool TcpConnection::connectToHost(const QString& address, const QString& port, const QByteArray& key)
{
    if (m_link->runningInIoThread()) {
        qDebug() << "TcpConnection: connectToHost on the io thread refused, it would wait for itself";
        return false;
    }
    if (key.isEmpty()) {
        qDebug() << "TcpConnection: no key to check" << address << "against, not connecting";
        return false;
    }
    bool numeric = false;
    const int portNumber = port.toInt(&numeric);
    if (!numeric || portNumber <= 0 || portNumber > 65535) {
        qDebug() << "TcpConnection: invalid port" << port;
        return false;
    }
    return m_link->open(address, QString::number(portNumber), key, MondrelTimeouts::get().connect);
}

bool TcpConnection::isConnected() const
{
    return m_link->isOpen();
}

void TcpConnection::disconnectFromHost()
{
    // Reported here, on the caller's thread: this object is alive, so no
    // guard is needed, and no lock is held while the signal goes out.
    if (m_link->close(QString(), true))
        linkEnded();
}

void TcpConnection::setPeerVerified()
{
    m_link->setPeerVerified();
}

bool TcpConnection::isPeerVerified() const
{
    return m_link->isPeerVerified();
}

MTcpSocket* TcpConnection::getSocket() const
{
    return m_socket;
}

void TcpConnection::startHeartBeatAsync()
{
    m_link->startHeartBeat();
}

bool TcpConnection::writeRecord(const MtkConfig& record)
{
    // Serialized here, on the caller's thread, to keep the io thread free.
    bool endedNow = false;
    if (!m_link->sendRecord(record.SerializeConfigBinary(), &endedNow)) {
        if (endedNow)
            linkEnded();
        return false;
    }
    markActive();
    return true;
}

bool TcpConnection::onIoThread() const
{
    return m_link->runningInIoThread();
}

void TcpConnection::postToIo(std::function<void()> job)
{
    m_link->post(std::move(job));
}
