#ifndef LOOPBACKPEERLINKS_H
#define LOOPBACKPEERLINKS_H

#include "bufferedcommands.h"
#include "bufferedpeerlinks.h"
#include "ioservicethread.h"
#include "mtkconfig.h"
#include "ombrixaccount.h"
#include "serverlink.h"
#include "tcpacceptor.h"
#include "tcpconnection.h"
#include "vcryptography.h"

#include <boost/asio/io_context_strand.hpp>

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

// One end of a real TCP link on loopback, presented to a BufferedCommands as
// its peer links, the way the connection pool and the peer routine do: parts
// and acknowledgements go out on the link, and "User::bufferedCommand"
// records that arrive are tagged with the peer's name and the connection id
// and handed to the receiver. The accepting end takes the opener's sign-in
// as the peer routine does: a challenge, the signature checked with the
// opener's key, and only then may the opener send records of any size.
// Tests can hold or refuse new connections and lose what would go out.
class LoopbackPeerEnd : public BufferedPeerLinks
{
public:
    LoopbackPeerEnd(const QString& peerName, const QString& connectionId)
        : m_peerName(peerName)
        , m_connectionId(connectionId)
    {
    }

    ~LoopbackPeerEnd() override { releaseConnections(); }

    // Records of the link are served on its io thread from now on.
    void attach(const QSharedPointer<TcpConnection>& link)
    {
        {
            QMutexLocker locker(&m_mutex);
            m_link = link;
        }
        TcpConnection* raw = link.data();
        QObject::connect(raw, &MondrelConnection::signalCommandReceived, raw,
                         [this, raw](const QString& id, const QString& command) {
                             const MtkConfig record = raw->getCommand(id, 0);
                             if (record.size() > 0)
                                 arrived(command, record);
                         },
                         Qt::DirectConnection);
    }

    // The user whose signature, checked with key, verifies the link.
    void expectSignIn(const QString& user, const QByteArray& key)
    {
        QMutexLocker locker(&m_mutex);
        m_signInUser = user;
        m_signInKey = key;
    }

    // Drops the link, so it dies before the io service it runs on.
    QSharedPointer<TcpConnection> detach()
    {
        QMutexLocker locker(&m_mutex);
        QSharedPointer<TcpConnection> link;
        link.swap(m_link);
        return link;
    }

    // Waits for a call in progress; nothing reaches a receiver once it is unset.
    void setReceiver(BufferedCommands* receiver)
    {
        QMutexLocker locker(&m_receiverMutex);
        m_receiver = receiver;
    }

    // createConnection waits while connections are held; refused ones answer "".
    void holdConnections()
    {
        QMutexLocker locker(&m_mutex);
        m_held = true;
    }
    void releaseConnections()
    {
        QMutexLocker locker(&m_mutex);
        m_held = false;
        m_released.wakeAll();
    }
    std::atomic<bool> refuseConnections{false};
    // Nothing this end sends reaches the link (lost parts or acknowledgements).
    std::atomic<bool> dropOutgoing{false};
    // Called for every record this end is asked to send, before it goes,
    // and for every record that arrives (on the io thread), before it is handled.
    std::function<void(const MtkConfig&)> onSend;
    std::function<void(const MtkConfig&)> onArrive;

    int createCalls() const { return m_createCalls.load(); }
    QList<MtkConfig> sent()
    {
        QMutexLocker locker(&m_mutex);
        return m_sent;
    }
    QList<MtkConfig> received()
    {
        QMutexLocker locker(&m_mutex);
        return m_received;
    }
    QSharedPointer<TcpConnection> link()
    {
        QMutexLocker locker(&m_mutex);
        return m_link;
    }
    QString connectionId() const { return m_connectionId; }

    bool isConnectionActive(const QString& connectionId) override
    {
        const QSharedPointer<TcpConnection> l = link();
        return connectionId == m_connectionId && l && l->isConnected();
    }

    QString createConnection(const QString& user) override
    {
        ++m_createCalls;
        {
            QMutexLocker locker(&m_mutex);
            QDeadlineTimer deadline(60000);
            while (m_held && !deadline.hasExpired())
                m_released.wait(&m_mutex, deadline);
        }
        if (refuseConnections || user.compare(m_peerName, Qt::CaseInsensitive) != 0)
            return QString();
        const QSharedPointer<TcpConnection> l = link();
        return l && l->isConnected() ? m_connectionId : QString();
    }

    void sendCommand(const MtkConfig& record, const QString& user, const QString& connectionId) override
    {
        if (onSend)
            onSend(record);
        QSharedPointer<TcpConnection> l;
        {
            QMutexLocker locker(&m_mutex);
            m_sent.append(keepSmall(record));
            l = m_link;
        }
        if (dropOutgoing || connectionId != m_connectionId || user.compare(m_peerName, Qt::CaseInsensitive) != 0 || !l)
            return;
        // As the host's sendCommand marks it.
        MtkConfig copy = record;
        copy.SetValue(QStringLiteral("binary"), true);
        l->pushCommand(copy);
    }

    // Keeps sizes, not the bytes, of big parts, so long runs stay small.
    static MtkConfig keepSmall(const MtkConfig& record)
    {
        const QByteArray data = record.GetValue(QStringLiteral("data"));
        if (data.size() <= 1024)
            return record;
        MtkConfig copy = record;
        copy.sv(QStringLiteral("datasize"), QString::number(data.size()));
        copy.RemoveKey(QStringLiteral("data"));
        return copy;
    }

private:
    // The answer to a sign-in request, as UserConnection gives it.
    MtkConfig signIn(const QString& command, const MtkConfig& request)
    {
        MtkConfig reply;
        reply.sv(QStringLiteral("ID"), request.gv(QStringLiteral("ID")));
        reply.sv(QStringLiteral("command"), command);
        QMutexLocker locker(&m_mutex);
        if (command == QLatin1String("User::GetAuthenticationString")) {
            m_challenge = VCryptography::GenerateRandom();
            reply.SetValue(QStringLiteral("authstring"), m_challenge);
            reply.SetResult(!m_challenge.isEmpty());
            return reply;
        }
        QByteArray challenge;
        challenge.swap(m_challenge);
        const bool verified = !m_signInKey.isEmpty() && request.gv(QStringLiteral("username")) == m_signInUser
            && challenge.size() == VCryptography::ChallengeSize
            && VCryptography::VerifyMessageRSASHA(m_signInKey, challenge,
                                                  request.GetValue(QStringLiteral("authstring")));
        if (verified && m_link)
            m_link->setPeerVerified();
        reply.SetResult(verified);
        return reply;
    }

    void arrived(const QString& command, MtkConfig record)
    {
        if (command == QLatin1String("User::GetAuthenticationString")
            || command == QLatin1String("User::AuthenticateUser")) {
            if (const QSharedPointer<TcpConnection> l = link())
                l->pushCommand(signIn(command, record));
            return;
        }
        if (onArrive)
            onArrive(record);
        {
            QMutexLocker locker(&m_mutex);
            m_received.append(keepSmall(record));
        }
        if (command != QLatin1String("User::bufferedCommand"))
            return;
        // What the peer routine adds before handing a part on.
        record.sv(QStringLiteral("Ombrix::sender"), m_peerName);
        record.sv(QStringLiteral("Ombrix::connection"), QStringLiteral("0"));
        record.sv(QStringLiteral("Ombrix::connectionID"), m_connectionId);
        QMutexLocker locker(&m_receiverMutex);
        if (m_receiver)
            m_receiver->onBufferedCommand(record);
    }

    const QString m_peerName;
    const QString m_connectionId;
    QMutex m_mutex;
    QWaitCondition m_released;
    bool m_held = false;
    QSharedPointer<TcpConnection> m_link;
    QString m_signInUser;
    QByteArray m_signInKey;
    QByteArray m_challenge;
    QList<MtkConfig> m_sent;
    QList<MtkConfig> m_received;
    std::atomic<int> m_createCalls{0};
    QMutex m_receiverMutex;
    BufferedCommands* m_receiver = nullptr;
};

// A TCP link on loopback between two users' ends: the first end opens it to
// the second end's listener, which proves the key it was given, and signs in
// with the same key pair as the first user. Close it (or
// let it go) only after the BufferedCommands that use its ends.
class LoopbackPeerPair
{
public:
    LoopbackPeerPair(const QString& firstUser, const QString& secondUser)
        : first(std::make_shared<LoopbackPeerEnd>(secondUser, firstUser + QStringLiteral("->") + secondUser))
        , second(std::make_shared<LoopbackPeerEnd>(firstUser, secondUser + QStringLiteral("<-") + firstUser))
        , m_firstUser(firstUser)
    {
    }

    ~LoopbackPeerPair() { close(); }

    bool open(const QString& address, const QByteArray& privateKey, const QByteArray& publicKey)
    {
        m_io.reset(new IoServiceThread);
        m_strand.reset(new boost::asio::io_context::strand(m_io->io()));
        m_acceptor.reset(new TcpAcceptor(m_io->io(), *m_strand));
        m_acceptor->setKeys(privateKey, publicKey);
        std::shared_ptr<LoopbackPeerEnd> accepting = second;
        m_acceptor->setHandler([accepting](const QSharedPointer<TcpConnection>& link) { accepting->attach(link); });
        if (!m_acceptor->listen(address, 0))
            return false;
        QSharedPointer<TcpConnection> opened(new TcpConnection(m_io->io(), *m_strand));
        if (!opened->connectToHost(address, QString::number(m_acceptor->serverPort()), publicKey))
            return false;
        first->attach(opened);
        QDeadlineTimer deadline(10000);
        while (!second->link() && !deadline.hasExpired())
            QThread::msleep(5);
        if (!second->link())
            return false;
        QSharedPointer<OmbrixAccount> opener(new OmbrixAccount);
        opener->setUserName(m_firstUser);
        opener->setKeys(privateKey, publicKey);
        second->expectSignIn(m_firstUser, publicKey);
        return OwnLink::signIn(opened.data(), opener);
    }

    void close()
    {
        first->setReceiver(nullptr);
        second->setReceiver(nullptr);
        first->releaseConnections();
        second->releaseConnections();
        if (m_acceptor)
            m_acceptor->close();
        for (const std::shared_ptr<LoopbackPeerEnd>& end : {first, second}) {
            if (const QSharedPointer<TcpConnection> link = end->detach())
                link->disconnectFromHost();
        }
        m_acceptor.reset();
        if (m_io)
            m_io->stop();
        m_strand.reset();
        m_io.reset();
    }

    std::shared_ptr<LoopbackPeerEnd> first;
    std::shared_ptr<LoopbackPeerEnd> second;

private:
    const QString m_firstUser;
    std::unique_ptr<IoServiceThread> m_io;
    std::unique_ptr<boost::asio::io_context::strand> m_strand;
    std::unique_ptr<TcpAcceptor> m_acceptor;
};

#endif
