#ifndef LOOPBACKLINKLISTENER_H
#define LOOPBACKLINKLISTENER_H

#include "ioservicethread.h"
#include "tcpacceptor.h"
#include "udptower.h"
#include "vcryptography.h"
#include "vtcpconnection.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSharedPointer>
#include <QString>

#include <memory>

// A listener for peer links on a loopback address of the test's own, on an
// io thread of its own: it keeps the far ends it accepts, and makes real
// peer links connected to it.
class LoopbackLinkListener
{
public:
    bool listen(const QString& address)
    {
        QByteArray privateKey;
        if (!VCryptography::GenerateKeyPair(&privateKey, &m_publicKey, 1024))
            return false;
        m_address = address;
        m_io.reset(new IoServiceThread);
        m_tower.reset(new UdpTower(m_io->io()));
        m_acceptor.reset(new TcpAcceptor(m_io->io(), m_tower->getStrand()));
        m_acceptor->setKeys(privateKey, m_publicKey);
        m_acceptor->setHandler([this](const QSharedPointer<TcpConnection>& link) {
            QMutexLocker locker(&m_acceptedLock);
            m_accepted.append(link);
        });
        return m_acceptor->listen(address, 0);
    }

    // The far ends go before the io thread they run on.
    void close()
    {
        m_acceptor->close();
        {
            QMutexLocker locker(&m_acceptedLock);
            m_accepted.clear();
        }
        m_acceptor.reset();
        m_io->stop();
    }

    // Null when the connection failed.
    QSharedPointer<VTcpConnection> connectedLink()
    {
        QSharedPointer<VTcpConnection> link(new VTcpConnection(m_io->io(), m_tower->getStrand()));
        if (!link->connectToHost(m_address, QString::number(m_acceptor->serverPort()), m_publicKey))
            return QSharedPointer<VTcpConnection>();
        return link;
    }

    // The far end accepted last, taken; null while none is there.
    QSharedPointer<TcpConnection> takeAccepted()
    {
        QMutexLocker locker(&m_acceptedLock);
        return m_accepted.isEmpty() ? QSharedPointer<TcpConnection>() : m_accepted.takeLast();
    }

    boost::asio::io_context& io() { return m_io->io(); }
    UdpTower& tower() { return *m_tower; }

private:
    QString m_address;
    std::unique_ptr<IoServiceThread> m_io;
    std::unique_ptr<UdpTower> m_tower;
    std::unique_ptr<TcpAcceptor> m_acceptor;
    QMutex m_acceptedLock;
    QList<QSharedPointer<TcpConnection>> m_accepted;
    QByteArray m_publicKey;
};

#endif
